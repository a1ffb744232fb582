/*
 * Checks that the gamma service writes each display's original ramp to an originals store when it
 * first records it. It also checks that the next run takes a kept ramp in place of the dimmed one
 * it reads from the screen, and that a clean restore writes those ramps back and empties the
 * store. ProgramRun builds a fresh fake platform listing one display, and the tests reach the
 * service through its shared() instance. The kill test starts this same binary again, filtered to
 * KilledRun, and passes it a temporary directory through an environment variable. The child
 * records and dims, then kills itself, and the parent starts a second run whose store reads the
 * same file.
 */
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "display/DisplayManager.h"
#include "display/GammaBrightnessService.h"
#include "fakes/FakePlatform.h"
#include "platform/GammaRamp.h"
#include "platform/linux/FileGammaOriginalsStore.h"
#include "support/EventLoop.h"

using namespace dovra;

namespace {

constexpr DisplayId kDisplay = 4;
// The store entries for kDisplay are expected under this key.
const QString kKey = QStringLiteral("Dell-Dell Display 41234-777");

// A calibration curve of `size` levels that differs per channel.
RawGammaRamp calibrated(size_t size) {
    RawGammaRamp ramp;
    for (size_t i = 0; i < size; ++i) {
        // x runs from 0 to 1 across the ramp, so size must be at least 2.
        const double x = double(i) / double(size - 1);
        ramp.red.push_back(uint16_t(std::lround(std::pow(x, 0.8) * 65535)));
        // Green tops out at 61000 and not 65535, so at the last entry the channels read 65535,
        // 61000 and 65535 and a swapped channel shows.
        ramp.green.push_back(uint16_t(std::lround(std::pow(x, 1.1) * 61000)));
        ramp.blue.push_back(uint16_t(std::lround(std::pow(x, 1.4) * 65535)));
    }
    return ramp;
}

RawGammaRamp scaledRamp(const RawGammaRamp& ramp, double s) {
    RawGammaRamp out = ramp;
    for (auto* channel : {&out.red, &out.green, &out.blue})
        for (auto& v : *channel) v = uint16_t(std::lround(v * s));
    return out;
}

GammaTable dimmed(const GammaTable& base, float s) {
    GammaTable t;
    // Each entry is multiplied by the level alone with no tint, so a level of 50 is expected as a
    // factor of 0.5.
    for (int i = 0; i < GammaTable::kSize; ++i) {
        t.red[i] = base.red[i] * s;
        t.green[i] = base.green[i] * s;
        t.blue[i] = base.blue[i] * s;
    }
    return t;
}

// One run of the program: a fresh context whose display manager lists one Dell monitor.
struct ProgramRun {
    ProgramRun() {
        // The fake platform is a member and is built before this body runs, so the display list is
        // already set when the display manager is first fetched. Draining events lets whatever
        // that queues run before a test starts.
        platform.displayServices->displays = {{kDisplay, 0x10AC, 41234, 777, false}};
        DisplayManager::shared();
        test::drainEvents();
    }
    GammaBrightnessService& gamma() { return GammaBrightnessService::shared(); }
    test::FakeGammaTables& screen() { return *platform.gammaTables; }
    test::FakeGammaOriginalsStore& store() { return *platform.gammaOriginalsStore; }

    test::FakePlatform platform;
};

TEST(GammaOriginalsKept, FromTheFirstRecordingUntilACleanRestore) {
    ProgramRun run;
    run.screen().ramps[kDisplay] = calibrated(1024);
    run.gamma().setGammaBrightness(kDisplay, 30);
    ASSERT_EQ(run.store().kept.size(), 1u);
    EXPECT_EQ(run.store().kept[0], (GammaOriginalsStore::Entry{kKey, calibrated(1024)}));
    run.gamma().applyColorTemperature(kDisplay, 3000, 30);
    // The second call also writes the screen, but the store must not be saved again.
    EXPECT_EQ(run.store().saves, 1) << "kept once, when recorded";

    run.gamma().restoreAllOriginalGamma();
    EXPECT_TRUE(run.store().kept.empty());
    EXPECT_EQ(run.store().clears, 1);
}

TEST(GammaOriginalsKept, ARunThatDidNotRestoreLeavesItsOriginalsToTheNext) {
    const RawGammaRamp original = calibrated(1024);
    const GammaOriginalsStore::Entry otherMonitor{QStringLiteral("LG-LG Display 5-6"), calibrated(256)};
    // taken means the kept ramp becomes the original, dropped means the kept entry is removed with
    // a printed line, and stays means an entry for another key is left alone.
    enum class Kept { taken, dropped, stays };
    struct Case {
        const char* what;
        GammaOriginalsStore::Entry kept;
        RawGammaRamp onScreen;  // what the last run left showing
        bool unreadable;
        Kept outcome;
    };
    // A ramp of another length than the display's is never written back: it goes
    // once the display's ramp is known, or it would outlive every clean quit.
    const Case cases[] = {
        {"same key and length", {kKey, original}, scaledRamp(original, 0.3), false, Kept::taken},
        {"dimmed to black, unreadable", {kKey, original}, scaledRamp(original, 0), true, Kept::taken},
        {"another ramp length", {kKey, calibrated(256)}, original, false, Kept::dropped},
        {"another ramp length, unreadable", {kKey, calibrated(4096)}, original, true, Kept::dropped},
        {"another monitor", otherMonitor, original, false, Kept::stays},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run;
        // In the "another monitor" case both seeded entries are otherMonitor, which is why two
        // remain at the end.
        run.store().kept = {c.kept, otherMonitor};
        run.screen().ramps[kDisplay] = c.onScreen;
        if (c.unreadable) run.screen().unreadable.insert(kDisplay);

        ::testing::internal::CaptureStdout();
        run.gamma().setGammaBrightness(kDisplay, 50);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The expected original is the kept ramp if it is taken, else identity at the screen's
        // length if unreadable, else what is on screen. For example, a kept 4096 ramp with an
        // unreadable 1024 screen gives identity(1024).
        const RawGammaRamp expected = c.outcome == Kept::taken ? c.kept.ramp
                                      : c.unreadable           ? GammaRamp::identity(c.onScreen.size())
                                                               : c.onScreen;
        EXPECT_EQ(run.gamma().originalRamps().at(kDisplay), expected);
        // With nothing readable and nothing taken, dimming starts from the default table and not
        // from the identity ramp converted.
        const GammaTable base = c.outcome != Kept::taken && c.unreadable
                                    ? GammaBrightnessService::defaultGammaTable()
                                    : GammaRamp::toTable(expected);
        EXPECT_EQ(run.screen().writes.back().second, dimmed(base, 0.5f));
        EXPECT_EQ(out.find("Dropping the kept gamma ramp of " + kKey.toStdString()) != std::string::npos,
                  c.outcome == Kept::dropped)
            << out;

        run.gamma().restoreAllOriginalGamma();
        EXPECT_EQ(run.screen().ramps[kDisplay], expected);
        // Originals not taken in this run stay for a run that takes them.
        ASSERT_EQ(run.store().kept.size(), c.outcome == Kept::stays ? 2u : 1u);
        EXPECT_EQ(run.store().kept.back(), otherMonitor);
    }
}

TEST(GammaOriginalsKept, ADisplayLeftDimmedIsRestoredAtQuitEvenWhenNotWritten) {
    ProgramRun run;
    run.store().kept = {{kKey, calibrated(1024)}};
    // The screen shows 0.3 of the kept ramp, as a run that never restored would leave it.
    run.screen().ramps[kDisplay] = scaledRamp(calibrated(1024), 0.3);
    run.gamma().restoreAllOriginalGamma();
    EXPECT_EQ(run.screen().ramps[kDisplay], calibrated(1024));
    EXPECT_TRUE(run.store().kept.empty());
}

TEST(GammaOriginalsKept, AKeptRampOfAnotherLengthGoesAtTheFirstCleanQuit) {
    ProgramRun run;
    run.store().kept = {{kKey, calibrated(4096)}};
    run.screen().ramps[kDisplay] = calibrated(256);
    // The kept 4096 ramp cannot fit a 256 screen, so restore leaves the screen as it is and only
    // drops the entry.
    run.gamma().restoreAllOriginalGamma();
    EXPECT_EQ(run.screen().ramps[kDisplay], calibrated(256)) << "the screen keeps what it shows";
    EXPECT_TRUE(run.store().kept.empty());
    EXPECT_EQ(run.store().clears, 1);
}

TEST(GammaOriginalsKept, AnIdentityOriginalIsKeptAtTheDisplaysRampLength) {
    ProgramRun run;
    run.screen().unreadable.insert(kDisplay);
    run.screen().ramps[kDisplay] =
        RawGammaRamp{std::vector<uint16_t>(4096), std::vector<uint16_t>(4096), std::vector<uint16_t>(4096)};
    run.gamma().setGammaBrightness(kDisplay, 20);
    ASSERT_EQ(run.store().kept.size(), 1u);
    EXPECT_EQ(run.store().kept[0].ramp, GammaRamp::identity(4096));
}

// The two runs of the kill test talk through files in this directory: the
// originals store and, standing in for the screen, what the first run left on it.
const char* const kRunDirVariable = "DOVRA_GAMMA_KILLED_RUN_DIR";
const QString kFileName = QStringLiteral("gamma-originals-:0.json");

QString screenDir(const QString& dir) { return dir + QStringLiteral("/screen"); }

// The first run, in a child process: records the calibrated original, dims,
// and is killed before it can restore anything.
TEST(GammaOriginalsKept, KilledRun) {
    const QString dir = qEnvironmentVariable(kRunDirVariable);
    // Without the variable this test is skipped, so a plain test run never kills itself.
    if (dir.isEmpty()) GTEST_SKIP() << "runs only as the child of KillNineBetweenADimAndTheNextStart";
    ProgramRun run;
    // A file-backed store replaces the fake so the recording outlives the process.
    run.platform.context().platform().gammaOriginalsStore =
        std::make_unique<FileGammaOriginalsStore>(dir, kFileName);
    run.screen().ramps[kDisplay] = calibrated(1024);
    run.gamma().setGammaBrightness(kDisplay, 30);
    // This saves what is on the screen after dimming, so the parent can replay what the killed run
    // left showing.
    FileGammaOriginalsStore(screenDir(dir), kFileName).save({{kKey, run.screen().ramps[kDisplay]}});
    // SIGKILL ends the process at once: no destructor, quit handler or restore runs.
    std::raise(SIGKILL);
}

TEST(GammaOriginalsKept, KillNineBetweenADimAndTheNextStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRunDirVariable), dir.path());
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=GammaOriginalsKept.KilledRun")});
    ASSERT_TRUE(first.waitForFinished(30000));
    // CrashExit shows the child was ended by the signal and did not return.
    ASSERT_EQ(first.exitStatus(), QProcess::CrashExit);

    const auto leftOnScreen = FileGammaOriginalsStore(screenDir(dir.path()), kFileName).load();
    ASSERT_EQ(leftOnScreen.size(), 1u);
    ASSERT_NE(leftOnScreen[0].ramp, calibrated(1024)) << "the first run dimmed the display";

    // The next start reads the dimmed ramp from the screen, but takes the kept original.
    ProgramRun next;
    auto store = std::make_unique<FileGammaOriginalsStore>(dir.path(), kFileName);
    // The path is taken before the store is moved into the platform.
    const QString stateFile = store->filePath();
    next.platform.context().platform().gammaOriginalsStore = std::move(store);
    next.screen().ramps[kDisplay] = leftOnScreen[0].ramp;
    next.gamma().setGammaBrightness(kDisplay, 80);
    // The base must be the kept calibration and not the screen's 0.3 ramp, which would have given
    // 0.3 × 0.8 = 0.24 of the original.
    EXPECT_EQ(next.screen().writes.back().second, dimmed(GammaRamp::toTable(calibrated(1024)), 0.8f));

    next.gamma().restoreAllOriginalGamma();
    EXPECT_EQ(next.screen().ramps[kDisplay], calibrated(1024));
    // The store file is removed, not left empty, once every kept ramp has been restored.
    EXPECT_FALSE(QFile::exists(stateFile)) << "a clean restore leaves nothing behind";
}

}  // namespace
