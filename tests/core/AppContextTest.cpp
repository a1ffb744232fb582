/*
 * Checks that the context owned by a FakePlatform builds each type on first request, returns that
 * same object on later requests, destroys objects newest first when the platform goes, and that a
 * new platform starts with no preferences from an earlier one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fakes/FakePlatform.h"

using namespace dovra;

namespace {
std::vector<std::string>* g_log = nullptr;

struct First {
    First() { g_log->push_back("+First"); }
    ~First() { g_log->push_back("-First"); }
};
struct Second {
    Second() {
        // Second asks for First while it is still being built, so First finishes construction
        // first and, as the expected log shows, is destroyed after Second.
        AppContext::current().instance<First>();  // created first, from inside
        g_log->push_back("+Second");
    }
    ~Second() { g_log->push_back("-Second"); }
};
}  // namespace

TEST(AppContext, CreatesOnFirstUseOnceAndDestroysNewestFirst) {
    std::vector<std::string> log;
    g_log = &log;
    {
        test::FakePlatform platform;
        auto& a = platform.context().instance<Second>();
        auto& b = platform.context().instance<Second>();
        EXPECT_EQ(&a, &b);
        EXPECT_EQ(&AppContext::current(), &platform.context());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"+First", "+Second", "-Second", "-First"}));
    EXPECT_FALSE(AppContext::hasCurrent());
    g_log = nullptr;
}

TEST(AppContext, EachTestGetsAFreshContext) {
    {
        test::FakePlatform platform;
        platform.preferences->setBool("x", true);
    }
    test::FakePlatform platform;
    EXPECT_FALSE(platform.preferences->storedValue("x").isValid());
}
