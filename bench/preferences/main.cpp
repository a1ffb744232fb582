// Cost on the main thread of one brightness save through SettingsManager into
// the preferences file, and how often the file is replaced meanwhile.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "model/SettingsManager.h"
#include "platform/AppContext.h"
#include "platform/linux/FilePreferences.h"

using namespace dovra;

namespace {

constexpr int kCalls = 10000;
constexpr int kDisplays = 16;

void processEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a temporary directory\n");
        return 1;
    }

    Platform platform;
    auto owned = std::make_unique<FilePreferences>(tmp.path());
    FilePreferences* prefs = owned.get();
    platform.preferences = std::move(owned);
    AppContext context(std::move(platform), std::make_unique<SystemClock>());
    SettingsManager& settings = SettingsManager::shared();

    std::vector<QString> keys;
    for (int i = 0; i < kDisplays; ++i)
        keys.push_back(QStringLiteral("Maker-Model %1-%2").arg(i).arg(100000 + i));

    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    micros.reserve(kCalls);
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        const auto t0 = Clock::now();
        settings.saveBrightness(qint64(i % 101), keys[size_t(i % kDisplays)]);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    const double first = micros.front();
    std::sort(micros.begin(), micros.end());

    std::printf("saveBrightness: %d calls over %d display keys\n", kCalls, kDisplays);
    std::printf("  mean %.2f us per call (target < 20), median %.2f, p99 %.2f, max %.2f\n", total / kCalls,
                micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back());
    std::printf("  first call %.2f us\n", first);
    std::printf("  file replaced %d times right after the calls\n", prefs->fileWrites());

    processEventsFor(1500);
    std::printf("  file replaced %d times after 1.5 s of events\n", prefs->fileWrites());

    const auto stored = settings.loadPerDisplayBrightness();
    std::printf("  %lld entries stored, unsaved changes left: %s\n", static_cast<long long>(stored.size()),
                prefs->hasUnsavedChanges() ? "yes" : "no");

    // One durable replace of the file (temporary file, fsync, rename, directory fsync).
    settings.saveBrightness(1, keys.front());
    QElapsedTimer sync;
    sync.start();
    prefs->synchronize();
    std::printf("  one file replacement: %.2f ms\n", double(sync.nsecsElapsed()) / 1e6);
    return 0;
}
