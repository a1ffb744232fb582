/*
 * A single-shot timer carries the delay: each trigger restarts it, pushing the action later, and
 * flush runs the action only while the timer is still pending.
 */
#include "core/Debouncer.h"

namespace dovra {

Debouncer::Debouncer(std::chrono::milliseconds delay, std::function<void()> action, QObject* parent)
    : QObject(parent), m_action(std::move(action)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_action(); });
}

void Debouncer::trigger() { m_timer.start(); }

void Debouncer::flush() {
    if (!m_timer.isActive()) return;
    m_timer.stop();
    m_action();
}

}  // namespace dovra
