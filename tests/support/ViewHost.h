#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace dovra::test {

// Loads a piece of QML that uses the Dovra module into an offscreen window of
// the item's size, and sends it pointer and key events as the window system would.
class ViewHost {
public:
    explicit ViewHost(const QByteArray& qml) {
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/View.qml")));
        m_root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        m_root->setParentItem(m_window.contentItem());
        m_window.resize(int(m_root->width()), int(m_root->height()));
        m_window.show();
        m_window.requestActivate();
        QCoreApplication::processEvents();
    }

    ~ViewHost() { m_root.reset(); }

    QQuickItem* root() const { return m_root.get(); }
    QQuickWindow& window() { return m_window; }

    // Every visible-or-not item under the window (popups included) with this object name, in tree order.
    std::vector<QQuickItem*> all(const QString& objectName) const {
        std::vector<QQuickItem*> found;
        collect(m_window.contentItem(), objectName, found);
        return found;
    }
    QQuickItem* one(const QString& objectName) const {
        auto found = all(objectName);
        if (found.size() != 1) {
            ADD_FAILURE() << found.size() << " items named " << objectName.toStdString();
            return nullptr;
        }
        return found.front();
    }
    static std::vector<QQuickItem*> within(QQuickItem* item, const QString& objectName) {
        std::vector<QQuickItem*> found;
        collect(item, objectName, found);
        return found;
    }

    // A press, moves and a release of the left button at points of `item`.
    void drag(QQuickItem* item, const std::vector<QPointF>& points) {
        mouse(QEvent::MouseButtonPress, item->mapToScene(points.front()), Qt::LeftButton);
        for (size_t i = 1; i < points.size(); ++i)
            mouse(QEvent::MouseMove, item->mapToScene(points[i]), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, item->mapToScene(points.back()), Qt::NoButton);
    }
    void click(QQuickItem* item, QPointF at) { drag(item, {at}); }
    void click(QQuickItem* item) { click(item, QPointF(item->width() / 2, item->height() / 2)); }

    void mouse(QEvent::Type type, QPointF scenePos, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, scenePos, scenePos, m_window.mapToGlobal(scenePos), button, buttons,
                          Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(&m_window, &event);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&m_window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(&m_window, &release);
    }

    // One turn of a mouse wheel over the middle of `item` (120 units are one notch).
    void wheel(QQuickItem* item, QPoint angleDelta) {
        const QPointF scenePos = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QWheelEvent event(scenePos, m_window.mapToGlobal(scenePos), QPoint(), angleDelta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // A Flickable reads the time between turns; turns of one timestamp count as one.
        m_eventTime += 100;
        event.setTimestamp(m_eventTime);
        QCoreApplication::sendEvent(&m_window, &event);
    }

private:
    static void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
        if (!item) return;
        if (item->objectName() == name) found.push_back(item);
        for (QQuickItem* child : item->childItems()) collect(child, name, found);
    }

    quint64 m_eventTime = 0;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

}  // namespace dovra::test
