/*
 * A shared gtest fixture for settings-view tests. It holds a FakePlatform, a lazily made QML
 * engine, an offscreen QQuickWindow and the loaded root item. A test fills the fake displays with
 * connectThreeDisplays, builds a view with load and then drives it with synthetic key and mouse
 * events sent straight to the window. It finds items by object name with a depth-first walk, and
 * TearDown releases the QML objects before the platform fake goes away.
 */
#pragma once

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "support/EventLoop.h"

namespace dovra::test {

// A fake platform with three displays (the built-in panel, a DDC/CI monitor and
// a monitor without DDC/CI) and an offscreen window to load settings views into.
class SettingsViewTest : public ::testing::Test {
protected:
    // Ids that connectThreeDisplays gives the built-in panel, the DDC/CI monitor and the monitor
    // without DDC/CI, in that order.
    static constexpr DisplayId kPanel = 1, kDdcMonitor = 2, kPlainMonitor = 3;

    void connectThreeDisplays() { connectThreeDisplays(platform); }
    // The static overload lets a test fill a FakePlatform other than the fixture's own.
    static void connectThreeDisplays(FakePlatform& target) {
        auto& services = *target.displayServices;
        services.displays = {
            {kPanel, 0x0DAE, 0x1510, 0, true},
            {kDdcMonitor, 0x10AC, 0xA0C4, 123456, false},
            {kPlainMonitor, 0x4C2D, 0x0E21, 0, false},
        };
        // The DDC/CI monitor is reported as the main display, not the built-in panel.
        services.mainId = kDdcMonitor;
        // Only the two external monitors get registry names, keyed by the same vendor and product
        // numbers as their display entries.
        target.displayRegistry->connects = {
            {0x10AC, 0xA0C4, {{QStringLiteral("en_US"), QStringLiteral("DELL U2720Q")}}},
            {0x4C2D, 0x0E21, {{QStringLiteral("en_US"), QStringLiteral("LS27A600U")}}},
        };
        // Only the DDC/CI monitor gets a framebuffer I2C script; its vendor, product and serial
        // repeat its display entry, and the third monitor has no script, so it is the one without
        // DDC/CI.
        FakeFramebufferI2C::Script script;
        script.framebuffer = {QStringLiteral("card0-DP-1"), {{0x10AC, 0xA0C4, 123456}}};
        target.framebufferI2C->scripts.push_back(script);
        // Waiting for the refresh means DisplayManager already lists the three displays when this
        // returns.
        await(DisplayManager::shared().refreshDisplays());
    }

    // Loads `qml` (with QtQuick and Dovra imported) as the content of an offscreen window.
    QQuickItem* load(const QString& qml, int width = 560, int height = 480) {
        // One engine serves every load of a test, so later loads reuse its component cache.
        if (!engine) engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine.get());
        component.setData(("import QtQuick\nimport Dovra\n" + qml).toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/View.qml")));
        // Each load makes a fresh window, so two loads in one test never share a window.
        window = std::make_unique<QQuickWindow>();
        window->resize(width, height);
        QObject* object = component.create();
        auto* item = qobject_cast<QQuickItem*>(object);
        // On failure the component's error text goes into the test output, and a created object
        // that is not a QQuickItem is deleted before returning nullptr.
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (!item) {
            delete object;
            return nullptr;
        }
        root.reset(item);
        item->setParentItem(window->contentItem());
        // A root that sets no width of its own takes the requested width; its height is left as
        // the QML sets it.
        if (item->width() <= 0) item->setWidth(width);
        window->show();
        // Draining lets the shown window complete its first layout before the test looks at
        // geometry.
        drainEvents();
        return item;
    }

    // A key press and release delivered to the window's focus item.
    void keyClick(int key, const QString& text = QString()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window.get(), &release);
    }
    void typeText(const QString& text) {
        // Letters map to Qt::Key_A through Qt::Key_Z by their upper-case offset ('b' gives
        // Qt::Key_A + 1, that is Qt::Key_B, with text "b"); other characters use their code point,
        // which for digits and ASCII punctuation is Qt's key code.
        for (QChar c : text)
            keyClick(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
    }
    // A left click at the centre of `item`.
    void click(QQuickItem* item) {
        const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QMouseEvent press(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &press);
        // The release reports the left button as the one that changed, while no buttons remain
        // held.
        QMouseEvent release(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &release);
    }

    // A left-button press, move (button held) or release at a scene position.
    void mouse(QEvent::Type type, QPointF p) {
        // A move changes no button but keeps the left one held; a press and a release change the
        // left button, and only a release leaves nothing held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, p, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    // `item`'s bounds in scene coordinates.
    static QRectF sceneRect(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Every item of the window (popups included) with this object name, in tree order.
    QList<QQuickItem*> findAll(const char* objectName) const {
        QList<QQuickItem*> found;
        if (window) collect(window->contentItem(), QString::fromLatin1(objectName), found);
        return found;
    }
    QQuickItem* find(const char* objectName) const {
        const auto found = findAll(objectName);
        return found.isEmpty() ? nullptr : found.front();
    }

    // Pre-order recursion: a parent is appended before its children, which gives find its
    // tree-order first match.
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
        if (item->objectName() == name) found.append(item);
        for (QQuickItem* child : item->childItems()) collect(child, name, found);
    }

    // The root, window and engine are released in this order, and then the event loop runs so that
    // deferred deletions finish inside the test, while the platform fake still exists.
    void TearDown() override {
        root.reset();
        window.reset();
        engine.reset();
        drainEvents();
    }

    FakePlatform platform;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
};

}  // namespace dovra::test
