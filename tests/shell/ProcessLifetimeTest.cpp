#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include "shell/QuitSignals.h"
#include "shell/SingleInstance.h"
#include "support/EventLoop.h"

using namespace dovra;

// The lock belongs to the display, not to how DISPLAY spells it: ":5" held,
// ":5.0" and "unix:5" are refused, another screen or server is free.
TEST(SingleInstance, ASecondHolderOfTheDisplayIsRefusedUntilTheFirstIsGone) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto display = [](const char* name) { return *XDisplayIdentity::fromName(name); };
    {
        SingleInstance first(display(":5"));
        ASSERT_TRUE(first.acquired());
        for (const char* sameDisplay : {":5", ":5.0", "unix:5", "unix:5.0"}) {
            SingleInstance second(display(sameDisplay));
            EXPECT_FALSE(second.acquired()) << sameDisplay;
        }
        for (const char* otherDisplay : {":5.1", ":6", "localhost:5"}) {
            SingleInstance other(display(otherDisplay));
            EXPECT_TRUE(other.acquired()) << otherDisplay;
        }
    }
    SingleInstance again(display(":5.0"));
    EXPECT_TRUE(again.acquired());
}

TEST(QuitSignals, EachQuitSignalBecomesAQuitRequestOnTheMainLoop) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        QuitSignals watcher;
        int received = 0;
        QObject::connect(&watcher, &QuitSignals::quitRequested, [&](int s) { received = s; });
        ::raise(sig);
        EXPECT_EQ(received, 0);  // never inside the handler
        ASSERT_TRUE(test::runUntil([&] { return received != 0; }));
        EXPECT_EQ(received, sig);
    }
}

// Held from the top of main until the handler exists: a signal during start-up
// waits for it instead of ending the process before the quit step.
TEST(QuitSignals, ASignalHeldDuringStartUpBecomesAQuitRequest) {
    QuitSignals::holdUntilHandled();
    ::raise(SIGTERM);  // pending: nothing ends the test program
    QuitSignals watcher;
    int received = 0;
    QObject::connect(&watcher, &QuitSignals::quitRequested, [&](int s) { received = s; });
    ASSERT_TRUE(test::runUntil([&] { return received != 0; }));
    EXPECT_EQ(received, SIGTERM);
}
