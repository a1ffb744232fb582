// Renders Dovra's views with a fake platform to PNG files, one scene at a time:
//   dovra_screenshots OUTPUT_FOLDER [SCENE...]
// Run it through scripts/screenshots, which provides an X server with a tray.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

#include "Scene.h"
#include "fakes/FakePlatform.h"

// Imports the statically linked QML plugin so its types can be loaded.
Q_IMPORT_QML_PLUGIN(DovraPlugin)

namespace dovra::screenshots {

// A function-local static, so scenes registered from other files' static initialisers find the
// vector built, whatever order the files initialise in.
std::vector<Scene>& sceneRegistry() {
    static std::vector<Scene> scenes;
    return scenes;
}

bool Shot::save(const QImage& image, const QString& name) {
    const QString path = m_folder.filePath(name + QStringLiteral(".png"));
    // A null image is reported the same way as a failed write.
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return false;
    }
    // Written paths go to stdout and errors to stderr, so stdout lists only the files produced.
    std::printf("%s\n", qPrintable(path));
    return true;
}

QImage Shot::grabScreen(const QRect& rect) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 grabs from the whole screen, not from a single window.
    return screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

void Shot::settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// done is checked before the clock, so a condition that already holds returns true even with a
// timeout of 0. Each poll waits 20 ms, so the wait can run about that much past timeoutMs.
bool Shot::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        settle(20);
    }
    return true;
}

}  // namespace dovra::screenshots

int main(int argc, char** argv) {
    using namespace dovra::screenshots;
    // Defaults Qt Quick to the software renderer but leaves a value the caller already set.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("dovra"));
    // Keeps the application from quitting when a scene hides its last window.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments().mid(1);
    // Exit codes: 2 for bad usage, 1 if any scene fails, 0 otherwise.
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: dovra_screenshots OUTPUT_FOLDER [SCENE...]\n");
        return 2;
    }
    QDir folder(args.first());
    // Creates the output folder and any missing parents.
    folder.mkpath(QStringLiteral("."));
    const QStringList wanted = args.mid(1);

    auto& scenes = sceneRegistry();
    // Sorting by name makes the run order the same each time.
    std::sort(scenes.begin(), scenes.end(), [](const Scene& a, const Scene& b) { return a.name < b.name; });
    int failures = 0;
    for (const Scene& scene : scenes) {
        // With no scene names given, every scene runs. Names that match no scene are skipped
        // without a message.
        if (!wanted.isEmpty() && !wanted.contains(scene.name)) continue;
        // Each scene gets its own fake platform, destroyed at the end of the iteration before the
        // next scene starts.
        dovra::test::FakePlatform platform;
        Shot shot(folder);
        if (!scene.run(shot)) {
            std::fprintf(stderr, "screenshots: scene %s failed\n", qPrintable(scene.name));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
