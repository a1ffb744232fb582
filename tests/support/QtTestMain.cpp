#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test runs inside a Qt application so that timers, queued calls and
// coroutines have a main loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
