#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include "shell/QuitSignals.h"
#include "shell/SingleInstance.h"
#include "support/EventLoop.h"

using namespace dovra;

TEST(SingleInstance, ASecondHolderIsRefusedUntilTheFirstIsGone) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        SingleInstance first(QStringLiteral(":5"));
        ASSERT_TRUE(first.acquired());
        SingleInstance second(QStringLiteral(":5"));
        EXPECT_FALSE(second.acquired());
        SingleInstance otherDisplay(QStringLiteral(":6"));
        EXPECT_TRUE(otherDisplay.acquired());
    }
    SingleInstance again(QStringLiteral(":5"));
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
