/*
 * Keeps at most one settings window alive. A static guarded pointer remembers the window, and
 * showSettingsWindow builds one through the shared engine whenever that pointer is null. Once
 * hidden, the window deletes itself, which nulls the pointer for the next request.
 */
#include "settings/SettingsWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "core/Log.h"
#include "viewkit/HiddenWindowMemory.h"

namespace dovra {

namespace {

QPointer<QQuickWindow>& window() {
    static QPointer<QQuickWindow> w;
    return w;
}

QQuickWindow* createWindow() {
    QQmlComponent component(&settingsEngine());
    // The qrc URL serves only as the component's base URL; the source is the inline text.
    component.setData("import Dovra\nSettingsWindow {}\n",
                      QUrl(QStringLiteral("qrc:/dovra/SettingsWindowLoader.qml")));
    QObject* object = component.create();
    auto* created = qobject_cast<QQuickWindow*>(object);
    if (!created) {
        qWarning("Settings window could not be created: %s", qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    // C++ ownership stops the engine's garbage collector from destroying the window that the
    // static pointer tracks.
    QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
    HiddenWindowMemory::shared().watch(created, &settingsEngine());
    // Closing discards the window; the application keeps running (a tray utility).
    QObject::connect(created, &QQuickWindow::visibleChanged, created, [created](bool visible) {
        if (!visible) created->deleteLater();
    });
    // Deletes the window at quit, while the engine, a child of the application object, still
    // exists.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, created,
                     [created] { delete created; });
    return created;
}

}  // namespace

QQmlEngine& settingsEngine() {
    static QPointer<QQmlEngine> engine;
    if (!engine) engine = new QQmlEngine(QCoreApplication::instance());
    return *engine;
}

QQuickWindow* settingsWindow() { return window(); }

void showSettingsWindow() {
    QPointer<QQuickWindow>& w = window();
    if (!w) w = createWindow();
    // Creation failed; the pointer stays null, so the next request tries again.
    if (!w) return;
    w->show();
    w->raise();
    w->requestActivate();
}

}  // namespace dovra
