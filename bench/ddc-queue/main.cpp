// Longest main-loop stall while 20 brightness writes drain through the DDC/CI
// executor to a bus that takes 50 ms per transaction. Target: under 5 ms.
// --short sends 5 writes: it shows that the steps still work, not the figures.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/Async.h"
#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "support/EventLoop.h"

using namespace dovra;

namespace {

// CPU time of the calling thread: unlike wall time, other processes do not inflate it.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Gaps between the ticks of a 1 ms timer: a gap longer than the interval is a stall.
class StallMeter {
public:
    StallMeter() {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_gapsMs.push_back(double(m_sinceTick.nsecsElapsed()) / 1e6);
            m_sinceTick.restart();
            const double cpu = threadCpuMs();
            m_longestBusyMs = std::max(m_longestBusyMs, cpu - m_cpuAtTick);
            m_cpuAtTick = cpu;
        });
    }
    void start() {
        m_gapsMs.clear();
        m_longestBusyMs = 0;
        m_cpuAtTick = threadCpuMs();
        m_sinceTick.start();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    double longest() const {
        return m_gapsMs.empty() ? 0 : *std::max_element(m_gapsMs.begin(), m_gapsMs.end());
    }
    // The most main-thread CPU time spent between two ticks.
    double longestBusy() const { return m_longestBusyMs; }
    double percentile(double p) const {
        if (m_gapsMs.empty()) return 0;
        std::vector<double> sorted = m_gapsMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(p * double(sorted.size() - 1))];
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    std::vector<double> m_gapsMs;
    double m_longestBusyMs = 0;
    double m_cpuAtTick = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool brief = app.arguments().contains(QStringLiteral("--short"));
    const int writes = brief ? 5 : 20;
    constexpr int kBusMs = 50;

    test::FakePlatform platform;
    platform.displayServices->displays = {{2, 0x10AC, 41234, 777, false}};
    platform.framebufferI2C->add("card0-DP-1", {{0x10AC, 41234, 777}});
    platform.framebufferI2C->onSend = [] { QThread::msleep(kBusMs); };

    DisplayManager::shared();
    test::drainEvents();
    BrightnessController& controller = BrightnessController::shared();
    const Display display = DisplayManager::shared().displays().front();

    // The same meter with nothing to do first: how much the machine itself adds.
    StallMeter meter;
    meter.start();
    test::runFor(brief ? 100 : 500);
    meter.stop();
    const double idleLongest = meter.longest();
    const double idleP99 = meter.percentile(0.99);
    const double idleBusy = meter.longestBusy();

    int done = 0;
    QElapsedTimer total;
    total.start();
    meter.start();
    for (int i = 0; i < writes; ++i) {
        spawn([&, i]() -> QCoro::Task<> {
            co_await controller.setBrightness(display, 30 + i);
            ++done;
        });
    }
    const bool finished = test::runUntil([&] { return done == writes; }, 30000);
    meter.stop();
    const qint64 totalMs = total.elapsed();

    std::printf("ddc-queue: %d writes, %d ms per bus transaction\n", writes, kBusMs);
    std::printf("  all written: %s in %lld ms, %zu frames sent\n", finished ? "yes" : "NO",
                static_cast<long long>(totalMs), platform.framebufferI2C->sentFrames().size());
    std::printf("  longest main-loop stall: %.2f ms (target < 5 ms), 99th percentile gap %.2f ms\n",
                meter.longest(), meter.percentile(0.99));
    std::printf("  main-thread CPU between two ticks: at most %.2f ms\n", meter.longestBusy());
    std::printf("  idle loop alone: longest gap %.2f ms, 99th percentile %.2f ms, CPU at most %.2f ms\n",
                idleLongest, idleP99, idleBusy);
    controller.ddcQueue().waitForDone();
    test::drainEvents();
    return finished ? 0 : 1;
}
