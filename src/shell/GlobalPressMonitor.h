#pragma once

#include <QObject>
#include <QPoint>
#include <QSocketNotifier>
#include <QString>

#include <deque>
#include <memory>

#include "platform/linux/XcbConnection.h"

namespace dovra {

// Watches left and right button presses anywhere on the X screen without
// taking them: XInput 2 raw button presses selected on the root window, on a
// connection of its own. Nothing is grabbed, so every press still reaches the
// window under the pointer. Raw events carry no position; each press asks the
// server where the pointer is, and the answer is read when it arrives, never
// waited for.
class GlobalPressMonitor : public QObject {
    Q_OBJECT
public:
    // Null, with the reason in `error`, when there is no X display or it lacks
    // XInput 2.1 (from 2.1 on, raw events reach every client that asks, also
    // while another client holds a grab).
    static std::unique_ptr<GlobalPressMonitor> create(QString* error = nullptr);
    ~GlobalPressMonitor() override;

    // Starts or stops watching; presses made while stopped are never reported.
    void start();
    void stop();
    bool isWatching() const { return m_watching; }

    // An X root-window position in the application's global coordinates (the
    // screens' device-independent pixels).
    static QPoint fromNative(const QPoint& native);

signals:
    // A left or right press, at the pointer's global position.
    void pressed(const QPoint& globalPos, Qt::MouseButton button);

private:
    struct PendingQuery {
        unsigned int sequence;
        Qt::MouseButton button;
    };

    GlobalPressMonitor(std::unique_ptr<XcbConnection> connection, uint8_t xinputOpcode);
    void select(bool watch);
    void readAll();
    void handle(const xcb_generic_event_t* event);
    bool takeAnswers();

    std::unique_ptr<XcbConnection> m_connection;
    uint8_t m_xinputOpcode;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::deque<PendingQuery> m_pending;
    bool m_watching = false;
};

}  // namespace dovra
