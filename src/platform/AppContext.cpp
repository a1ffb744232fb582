/*
 * Keeps a process-wide pointer to the installed context: each constructor makes itself current and
 * each destructor puts back the context it replaced.
 */
#include "platform/AppContext.h"

namespace dovra {

namespace {
AppContext* g_current = nullptr;
}

AppContext::AppContext(Platform platform, std::unique_ptr<Clock> clock)
    : m_platform(std::move(platform)), m_clock(std::move(clock)), m_previous(g_current) {
    g_current = this;
}

AppContext::~AppContext() {
    // Services may use each other while going away; newest first.
    while (!m_instances.empty()) m_instances.pop_back();
    // Restored only after the instances are gone, so services being destroyed can still reach this
    // context through current().
    g_current = m_previous;
}

AppContext& AppContext::current() {
    Q_ASSERT_X(g_current, "AppContext::current", "no context installed");
    return *g_current;
}

bool AppContext::hasCurrent() { return g_current != nullptr; }

}  // namespace dovra
