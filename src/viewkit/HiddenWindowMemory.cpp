/*
 * Releases what hidden Qt Quick windows and their engines hold. watch registers each window once
 * and restarts a single-shot settle timer whenever a watched window hides or is destroyed.
 * releaseHiddenWindows runs on the timeout or when called directly; it drops destroyed entries and
 * then acts on the rest.
 */
#include "viewkit/HiddenWindowMemory.h"

#include <malloc.h>

#include <algorithm>
#include <set>

#include "platform/AppContext.h"

namespace dovra {

// The default trim has glibc return free heap pages, keeping no extra padding.
HiddenWindowMemory::HiddenWindowMemory() : m_trim([] { malloc_trim(0); }) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &HiddenWindowMemory::releaseHiddenWindows);
}

HiddenWindowMemory::~HiddenWindowMemory() = default;

HiddenWindowMemory& HiddenWindowMemory::shared() {
    return AppContext::current().instance<HiddenWindowMemory>();
}

void HiddenWindowMemory::watch(QQuickWindow* window, QQmlEngine* engine) {
    if (!window || std::any_of(m_windows.begin(), m_windows.end(),
                               [window](const Watched& w) { return w.window == window; }))
        return;
    m_windows.push_back({window, engine});
    if (engine && std::find(m_engines.begin(), m_engines.end(), engine) == m_engines.end())
        m_engines.emplace_back(engine);
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        // Each hide restarts the timer. A window that is shown again before the timer fires is
        // skipped by the visibility check at that point.
        if (!visible) m_settle.start();
    });
    // What a destroyed window freed goes back to the system too.
    connect(window, &QObject::destroyed, this, [this] { m_settle.start(); });
}

void HiddenWindowMemory::releaseHiddenWindows() {
    m_settle.stop();
    std::erase_if(m_windows, [](const Watched& w) { return w.window.isNull(); });
    std::erase_if(m_engines, [](const QPointer<QQmlEngine>& e) { return e.isNull(); });
    std::set<QQmlEngine*> showing;
    for (const Watched& watched : m_windows) {
        if (watched.window->isVisible()) {
            // An engine with any visible window is not trimmed: if engine E made a shown window A
            // and a hidden window B, only B is released.
            showing.insert(watched.engine);
            continue;
        }
        watched.window->releaseResources();
        emit windowReleased(watched.window);
    }
    for (const QPointer<QQmlEngine>& engine : m_engines) {
        if (showing.contains(engine)) continue;
        engine->collectGarbage();
        engine->trimComponentCache();
        emit engineTrimmed(engine);
    }
    m_trim();
}

}  // namespace dovra
