#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace dovra {

// Calls its action once, `delay` after the last of a burst of trigger() calls.
class Debouncer : public QObject {
    Q_OBJECT
public:
    Debouncer(std::chrono::milliseconds delay, std::function<void()> action, QObject* parent = nullptr);

    void trigger();
    bool isPending() const { return m_timer.isActive(); }
    // Runs a pending action now (tests).
    void flush();

private:
    QTimer m_timer;
    std::function<void()> m_action;
};

}  // namespace dovra
