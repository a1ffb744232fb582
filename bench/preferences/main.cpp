// Cost on the main thread of one brightness save through SettingsManager into
// the preferences file, and how often the file is replaced meanwhile; then the
// time to load and to write files of a few megabytes with very wide objects.
// --short makes every count 50 times smaller: it shows that the steps still
// work, not the figures.

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/SettingsManager.h"
#include "platform/AppContext.h"
#include "platform/linux/FilePreferences.h"

using namespace dovra;

namespace {

constexpr int kDisplays = 16;

void processEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double millisSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Processor time of this thread: on a busy machine wall time says little.
double threadCpuMillis() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// An object of `count` members "<prefix><n>": n.
std::string wideObject(const char* prefix, int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += '"';
        text += prefix;
        text += std::to_string(i);
        text += "\":";
        text += std::to_string(i % 101);
    }
    return text + "}";
}

// An object of `count` keys this version does not know, each holding null: a
// file of some 8 MB that loads with one line, not one per key.
std::string unknownKeys(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += "\"unknown-";
        text += std::to_string(1'000'000 + i);
        text += "\":null";
    }
    return text + "}";
}

const char kProfileFields[] =
    R"("id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"Desk","displaySettings":[],)"
    R"("quickDimEnabled":false,"triggers":[],"createdAt":10.5,"modifiedAt":20.5)";

// One start over a file of `text`: open the store, read what start-up reads,
// store the built-in profiles over unreadable ones, and write the file.
bool wideFileRun(const char* name, const std::string& text) {
    QTemporaryDir tmp;
    if (!tmp.isValid()) return false;
    QFile file(tmp.filePath(FilePreferences::kFileName));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return false;
    file.close();

    QElapsedTimer timer;
    timer.start();
    double cpu = threadCpuMillis();
    auto owned = std::make_unique<FilePreferences>(tmp.path());
    const double opened = millisSince(timer);
    const double openedCpu = threadCpuMillis() - cpu;
    FilePreferences* prefs = owned.get();
    Platform platform;
    platform.preferences = std::move(owned);
    AppContext context(std::move(platform), std::make_unique<SystemClock>());
    SettingsManager& settings = SettingsManager::shared();

    timer.restart();
    cpu = threadCpuMillis();
    const auto brightness = settings.loadPerDisplayBrightness();
    std::vector<Profile> profiles = settings.loadProfiles();
    if (profiles.empty()) {
        settings.backUpUnreadableProfiles();
        profiles = Profile::defaultProfiles();
        settings.saveProfiles(profiles);
    }
    const double read = millisSince(timer);
    const double readCpu = threadCpuMillis() - cpu;

    settings.saveBrightness(50, QStringLiteral("Maker-Model 1-1"));
    timer.restart();
    cpu = threadCpuMillis();
    prefs->synchronize();
    const double written = millisSince(timer);
    const double writtenCpu = threadCpuMillis() - cpu;

    std::printf("%s: %.2f MB file\n", name, double(text.size()) / 1e6);
    std::printf(
        "  load %.1f ms (cpu %.1f), start-up reads %.1f ms (cpu %.1f; %lld levels, %zu profiles), "
        "write %.1f ms (cpu %.1f; %.2f MB); each target < 100 ms\n",
        opened, openedCpu, read, readCpu, static_cast<long long>(brightness.size()), profiles.size(), written,
        writtenCpu, double(QFile(prefs->filePath()).size()) / 1e6);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int scale = app.arguments().contains(QStringLiteral("--short")) ? 50 : 1;
    const int calls = 10000 / scale;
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
    micros.reserve(calls);
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        const auto t0 = Clock::now();
        settings.saveBrightness(qint64(i % 101), keys[size_t(i % kDisplays)]);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    const double first = micros.front();
    std::sort(micros.begin(), micros.end());

    std::printf("saveBrightness: %d calls over %d display keys\n", calls, kDisplays);
    std::printf("  mean %.2f us per call (target < 20), median %.2f, p99 %.2f, max %.2f\n", total / calls,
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

    // Wide objects: inserting into an ordered map one key at a time must not
    // search all earlier keys.
    const int levelCount = 80'000 / scale;
    const int keyCount = 100'000 / scale;
    const std::string levels =
        R"({"perDisplayBrightness":{"dict":)" + wideObject("Maker-Model ", levelCount) + "}}";
    const std::string unreadableProfiles = R"({"profiles":)" + wideObject("k", keyCount) + "}";
    const std::string wideProfile = std::string(R"({"profiles":{"json":[{)") + kProfileFields + "," +
                                    wideObject("k", keyCount).substr(1) + "]}}";
    const std::string both = R"({"perDisplayBrightness":{"dict":)" + wideObject("Maker-Model ", levelCount) +
                             R"(},"profiles":{"bytes":")" +
                             [keyCount] {
                                 std::string escaped;
                                 for (char c : wideObject("k", keyCount)) {
                                     if (c == '"') escaped += '\\';
                                     escaped += c;
                                 }
                                 return escaped;
                             }() +
                             "\"}}";
    // A first run warms up the allocator and the page cache; the figures that follow are for later runs.
    wideFileRun("warm-up", levels);
    const std::string levelsName = std::to_string(levelCount) + " display levels in one dictionary";
    const std::string profilesName = "unreadable profiles: an object of " + std::to_string(keyCount) + " keys";
    const std::string wideName = "one profile with " + std::to_string(keyCount) + " unknown keys";
    const std::string unknownName = std::to_string(350'000 / scale) + " unknown keys";
    bool ok = wideFileRun(levelsName.c_str(), levels) && wideFileRun(profilesName.c_str(), unreadableProfiles) &&
              wideFileRun(wideName.c_str(), wideProfile) &&
              wideFileRun("both, the profiles as escaped text", both) &&
              wideFileRun(unknownName.c_str(), unknownKeys(350'000 / scale));
    if (!ok) {
        std::fprintf(stderr, "cannot write a temporary file\n");
        return 1;
    }
    return 0;
}
