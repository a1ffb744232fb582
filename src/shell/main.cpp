#include <QApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include "core/Clock.h"
#include "platform/AppContext.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/XDisplayIdentity.h"
#include "shell/AppDelegate.h"
#include "shell/QuitSignals.h"
#include "shell/SessionCheck.h"
#include "shell/SingleInstance.h"

Q_IMPORT_QML_PLUGIN(DovraPlugin)

using namespace dovra;

namespace {

// The views are flat shapes and text that the software scene graph draws in
// well under a frame, without the tens of megabytes a GPU driver keeps resident
// once a window has been shown. A renderer the user chose still wins.
void chooseSceneGraph() {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void printUsage() {
    QTextStream out(stdout);
    out << "Usage: dovra [--version] [--help]\n\n"
        << "Controls the brightness, contrast and colour of your displays.\n\n"
        << "Options:\n"
        << "  --version  print the version and exit\n"
        << "  --help     print this help and exit\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a quit signal during start-up must still restore the displays.
    QuitSignals::holdUntilHandled();
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "-v") {
            std::printf("dovra %s\n", DOVRA_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            printUsage();
            return 0;
        }
        std::fprintf(stderr, "dovra: unknown option %s (try --help)\n", argv[i]);
        return 2;
    }

    SessionCheck::reportAtStart();
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        std::fprintf(stderr, "dovra: no X display (DISPLAY is not set); Dovra runs in an X11 session\n");
        return 1;
    }
    // What belongs to this display (the lock, the kept originals) is named after it.
    const auto identity = XDisplayIdentity::fromName(display);
    if (!identity) {
        std::fprintf(stderr, "dovra: DISPLAY \"%s\" names no X display ([host]:display[.screen])\n",
                     display.constData());
        return 1;
    }
    // The engine talks to X directly; keep Qt on the same server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

    chooseSceneGraph();
    QApplication app(argc, argv);
    // Tray hosts show the application name as the tray item's title; the
    // desktop file (and so the autostart entry and GeoClue's id) stays dovra.
    QGuiApplication::setApplicationName(QStringLiteral("Dovra"));
    QGuiApplication::setDesktopFileName(QStringLiteral("dovra"));
    QGuiApplication::setApplicationVersion(QStringLiteral(DOVRA_VERSION));

    SingleInstance instance(*identity);
    if (!instance.acquired()) {
        std::printf("Dovra is already running.\n");
        return 0;
    }

    QString error;
    auto platform = makeLinuxPlatform(*identity, &error);
    if (!platform) {
        std::fprintf(stderr, "dovra: %s\n", qPrintable(error));
        return 1;
    }
    AppContext context(std::move(*platform), std::make_unique<SystemClock>());

    AppDelegate delegate;
    QuitSignals quitSignals;
    // Queued: what a key or click queued just before the signal still runs
    // (and is stored) before the quit.
    QObject::connect(
        &quitSignals, &QuitSignals::quitRequested, &app, [] { QCoreApplication::quit(); },
        Qt::QueuedConnection);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
