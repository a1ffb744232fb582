/*
 * Tests the shared HiddenWindowMemory. Windows are watched, some with a QML engine; hiding or
 * destroying one leaves work pending. A release then reports each window still hidden, trims each
 * engine none of whose windows shows, and runs the trim hook once. The fixture replaces the trim
 * hook with a counter and records the windowReleased and engineTrimmed signals in the order they
 * arrive.
 */
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

#include "fakes/FakePlatform.h"
#include "support/EventLoop.h"
#include "viewkit/HiddenWindowMemory.h"

using namespace dovra;
using namespace dovra::test;

namespace {

class HiddenWindowMemoryTest : public ::testing::Test {
protected:
    HiddenWindowMemoryTest() {
        // Counts the calls in place of a real trim, so the tests can assert how many trims ran.
        memory().setTrim([this] { ++trims; });
        QObject::connect(&memory(), &HiddenWindowMemory::windowReleased,
                         [this](QQuickWindow* window) { released.push_back(window); });
        QObject::connect(&memory(), &HiddenWindowMemory::engineTrimmed,
                         [this](QQmlEngine* engine) { trimmedEngines.push_back(engine); });
    }

    static HiddenWindowMemory& memory() { return HiddenWindowMemory::shared(); }

    FakePlatform platform;
    int trims = 0;
    std::vector<QQuickWindow*> released;
    std::vector<QQmlEngine*> trimmedEngines;
};

TEST_F(HiddenWindowMemoryTest, OnlyWindowsStillHiddenWhenTheHideSettlesAreReleasedThenTheHeapIsTrimmed) {
    QQuickWindow hidden, shownAgain, visible;
    for (QQuickWindow* window : {&hidden, &shownAgain, &visible}) {
        memory().watch(window);
        window->show();
    }
    // A second watch of the same window must still lead to only one release report.
    memory().watch(&hidden);
    drainEvents();
    // Windows that are only shown leave nothing to release.
    EXPECT_FALSE(memory().isPending()) << "showing a window gives nothing back";

    hidden.hide();
    shownAgain.hide();
    EXPECT_TRUE(memory().isPending());
    // Shown again before the release runs, so only the window still hidden at that moment is
    // reported.
    shownAgain.show();
    memory().releaseHiddenWindows();

    EXPECT_EQ(released, std::vector<QQuickWindow*>{&hidden}) << "once, though watched twice";
    EXPECT_EQ(trims, 1);
    EXPECT_FALSE(memory().isPending());
}

TEST_F(HiddenWindowMemoryTest, ADestroyedWindowIsForgottenAndWhatItFreedIsTrimmed) {
    auto window = std::make_unique<QQuickWindow>();
    memory().watch(window.get());
    window->show();
    drainEvents();

    // Destroying the window also leaves work pending. The release then reports no window but still
    // trims once.
    window.reset();
    EXPECT_TRUE(memory().isPending());
    memory().releaseHiddenWindows();
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(trims, 1);
}

TEST_F(HiddenWindowMemoryTest,
       AnEngineIsTrimmedOnlyWhileNoneOfItsWindowsShowsAndOnceEvenAfterItsWindowIsGone) {
    QQmlEngine shared, other;
    QQuickWindow visible, hidden, otherWindow;
    auto closed = std::make_unique<QQuickWindow>();
    memory().watch(&visible, &shared);
    memory().watch(&hidden, &shared);
    memory().watch(closed.get(), &other);
    memory().watch(&otherWindow, &other);
    for (QQuickWindow* window : {&visible, &hidden, closed.get()}) window->show();
    drainEvents();
    hidden.hide();
    // The other engine's remaining window was never shown, so after closed goes that engine has no
    // showing window; the shared engine still has visible.
    closed.reset();

    memory().releaseHiddenWindows();
    EXPECT_EQ(trimmedEngines, std::vector<QQmlEngine*>{&other})
        << "a window of the shared engine still shows";

    trimmedEngines.clear();
    visible.hide();
    memory().releaseHiddenWindows();
    // Once visible hides, both engines are trimmed. other appears once in each release, even
    // though one of its windows is gone.
    EXPECT_EQ(trimmedEngines, (std::vector<QQmlEngine*>{&shared, &other}));
}

TEST_F(HiddenWindowMemoryTest, TheSettledStepRunsOnItsOwnAfterAHide) {
    QQuickWindow window;
    memory().watch(&window);
    window.show();
    drainEvents();
    window.hide();
    // No release call here: the settle step runs by itself, and the wait allows five times
    // kSettleMs.
    ASSERT_TRUE(runUntil([this] { return trims == 1; }, HiddenWindowMemory::kSettleMs * 5));
    EXPECT_EQ(released, std::vector<QQuickWindow*>{&window});
}

}  // namespace
