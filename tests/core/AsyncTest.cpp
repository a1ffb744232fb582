/*
 * Exercises spawn, spawnIfAlive, SerialExecutor, NotificationCenter and Debouncer by driving the
 * Qt event loop through the test helpers drainEvents, runFor and runUntil. Each test shares state
 * with coroutines or callbacks only through captured locals. The tests then check when, where and
 * in which order the work ran once the loop had been turned.
 */
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/Async.h"
#include "core/Debouncer.h"
#include "core/NotificationCenter.h"
#include "core/SerialExecutor.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

TEST(Spawn, RunsAfterTheCurrentEventNeverInsideTheCaller) {
    std::vector<int> order;
    spawn([&]() -> QCoro::Task<> {
        order.push_back(2);
        co_return;
    });
    order.push_back(1);
    // spawn has not run the body yet: the coroutine starts only once the event loop is turned.
    EXPECT_EQ(order, std::vector<int>{1});
    drainEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Spawn, KeepsTheCapturesOfTheCallableAliveAcrossSuspension) {
    SerialExecutor executor(QStringLiteral("test"));
    int result = 0;
    {
        auto payload = std::make_shared<int>(41);
        spawn([payload, &executor, &result]() -> QCoro::Task<> {
            const int v = co_await executor.run([] { return 1; });
            result = *payload + v;
        });
    }
    ASSERT_TRUE(runUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 42);
}

TEST(Spawn, SpawnIfAliveSkipsAGuardThatIsGone) {
    bool ran = false;
    auto* guard = new QObject;
    spawnIfAlive(guard, [&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    // The guard is deleted before the event loop ever turns, so the queued body must never start.
    delete guard;
    drainEvents();
    EXPECT_FALSE(ran);
}

TEST(SerialExecutor, RunsJobsInOrderOffTheMainThreadAndResumesOnIt) {
    SerialExecutor executor(QStringLiteral("com.dovra.ddc"));
    QThread* const mainThread = QThread::currentThread();
    // It is read only after done reaches 5, by which point every job has finished.
    std::vector<int> ranOrder;  // written by the worker only
    std::vector<int> resumed;
    std::atomic<bool> wrongThread = false;
    int done = 0;
    for (int i = 0; i < 5; ++i) {
        spawn([&, i]() -> QCoro::Task<> {
            const int v = co_await executor.run([&, i] {
                if (QThread::currentThread() == mainThread) wrongThread = true;
                // Job 0 sleeps 5 ms and job 4 sleeps 1 ms, so jobs running in parallel would
                // finish in the wrong order.
                QThread::msleep(5 - i);  // later jobs are faster: order must still hold
                ranOrder.push_back(i);
                return i * 10;
            });
            // After the co_await, the coroutine must be running on the main thread again.
            if (QThread::currentThread() != mainThread) wrongThread = true;
            resumed.push_back(v);
            ++done;
        });
    }
    ASSERT_TRUE(runUntil([&] { return done == 5; }));
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(ranOrder, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(resumed, (std::vector<int>{0, 10, 20, 30, 40}));
}

TEST(SerialExecutor, MainLoopKeepsRunningWhileAJobBlocks) {
    SerialExecutor executor(QStringLiteral("test"));
    bool finished = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    spawn([&]() -> QCoro::Task<> {
        co_await executor.run([] { QThread::msleep(60); });
        finished = true;
    });
    ASSERT_TRUE(runUntil([&] { return finished; }));
    // With a 1 ms timer during a 60 ms job, more than five ticks shows the main loop kept running.
    EXPECT_GT(ticks, 5);
}

TEST(NotificationCenter, DeliversToObserversOfTheNameInRegistrationOrder) {
    NotificationCenter center;
    std::vector<QString> seen;
    QObject context;
    center.addObserver("a", &context,
                       [&](const Notification& n) { seen.push_back("1:" + n.userInfo["k"].toString()); });
    center.addObserver("b", &context, [&](const Notification&) { seen.push_back("b"); });
    // A null context is accepted. Only the two "a" observers run, in the order they were added.
    center.addObserver("a", nullptr, [&](const Notification&) { seen.push_back("2"); });
    center.post("a", {{"k", "v"}});
    EXPECT_EQ(seen, (std::vector<QString>{"1:v", "2"}));
}

TEST(NotificationCenter, MainLoopDeliveryWaitsForTheLoopAndStopsWithItsContext) {
    NotificationCenter center;
    int immediate = 0, queued = 0, gone = 0;
    QObject context;
    auto* shortLived = new QObject;
    center.addObserver("n", &context, [&](const Notification&) { ++immediate; });
    center.addObserver(
        "n", &context, [&](const Notification&) { ++queued; }, NotificationCenter::Delivery::MainLoop);
    center.addObserver("n", shortLived, [&](const Notification&) { ++gone; });
    // Deleting the context removes its observer before the post, so gone must stay 0.
    delete shortLived;
    center.post("n");
    EXPECT_EQ(immediate, 1);
    // MainLoop delivery is queued: it runs only once drainEvents turns the loop.
    EXPECT_EQ(queued, 0);
    drainEvents();
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(gone, 0);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingNotified) {
    NotificationCenter center;
    int calls = 0;
    int token = 0;
    token = center.addObserver("n", nullptr, [&](const Notification&) {
        ++calls;
        // token is captured by reference and set after addObserver returns, so the handler removes
        // the right entry and the second post calls nothing.
        center.removeObserver(token);
    });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AnObserverRemovedByAnEarlierHandlerIsNotCalled) {
    NotificationCenter center;
    int second = 0;
    int secondToken = 0;
    // This handler removes the second observer in the middle of the same post, so that observer
    // must be skipped.
    center.addObserver("n", nullptr, [&](const Notification&) { center.removeObserver(secondToken); });
    secondToken = center.addObserver("n", nullptr, [&](const Notification&) { ++second; });
    center.post("n");
    EXPECT_EQ(second, 0);
}

TEST(Debouncer, ABurstRunsTheActionOnceAfterTheLastTrigger) {
    int runs = 0;
    Debouncer debouncer(std::chrono::milliseconds(30), [&] { ++runs; });
    debouncer.trigger();
    runFor(10);
    debouncer.trigger();
    runFor(10);
    debouncer.trigger();
    // Triggers at about 0, 10 and 20 ms each restart the 30 ms wait, so nothing has run yet.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(runUntil([&] { return runs > 0; }));
    // The extra 50 ms shows that no second run follows the first.
    runFor(50);
    EXPECT_EQ(runs, 1);
}

TEST(Debouncer, FlushRunsAPendingActionNowAndOnlyThen) {
    int runs = 0;
    Debouncer debouncer(std::chrono::seconds(60), [&] { ++runs; });
    // With nothing pending, flush does nothing.
    debouncer.flush();
    EXPECT_EQ(runs, 0);
    debouncer.trigger();
    debouncer.flush();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(debouncer.isPending());
}
