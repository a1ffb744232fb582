/*
 * Checks that every path that writes a gamma table leaves each display's ramp equal to
 * composeTable of the identity ramp, the stored level and the current tint. The paths are
 * brightness steps, Quick Dim, night shift setters and transitions, profiles, displays that
 * appear, and interleaved bursts of all of these. The fake keeps the last table written per
 * display. Each check compares that table with `composed` after the event loop has drained.
 */
#include <QThread>

#include <functional>
#include <random>

#include "automation/ProfileManager.h"
#include "core/Async.h"
#include "nightshift/NightShiftFixture.h"

using namespace dovra;
using namespace dovra::test;

// What the screen shows is what Dovra says: whatever wrote last, a display's
// ramp is its original x the level gamma carries for it x its current tint.
namespace {

class ComposedRampTest : public NightShiftFixture {
protected:
    // What the display shows now (the fake keeps the last table written).
    GammaTable shown(DisplayId id) { return platform.gammaTables->tables[id]; }

    // The composition from the given level and tint.
    GammaTable composed(std::optional<qint64> kelvin, qint64 level) {
        // Built over the identity ramp that every fake display starts with, so the expected table
        // needs no per-display original.
        return GammaBrightnessService::composeTable(GammaBrightnessService::defaultGammaTable(), level,
                                                    kelvin);
    }

    // A display with no stored level counts as kDefaultLevel.
    qint64 storedLevel(DisplayId id) {
        return SettingsManager::shared().loadPerDisplayBrightness().value(
            display(id).persistentId(), BrightnessController::kDefaultLevel);
    }
};

// The steps run in order on one display, each carrying state into the next, and each lists the
// tint and the stored level expected afterwards.
TEST_F(ComposedRampTest, EveryWriterWritesTheStoredLevelWithTheCurrentTint) {
    addDisplays({kA});
    storeBrightness({{kA, 60}});
    setDay();
    auto& c = createController();
    BrightnessController& bc = BrightnessController::shared();
    await(c.setGlobalTemperature(3400));
    await(c.enable());

    Profile evening;
    evening.id = QUuid::createUuid();
    evening.name = QStringLiteral("Evening");
    evening.displaySettings = {{display(kA).persistentId(), 40, std::nullopt, 3000, true}};

    // Expected tint after the action (none means untinted) and expected stored level.
    struct Step {
        const char* what;
        std::function<QCoro::Task<>()> action;
        std::optional<qint64> tint;
        qint64 level;
    };
    // Starting from a stored 60 at 3400 K: stepping down gives 55, Quick Dim stores 20 and then
    // restores 55, and a brightness step during the transition moves the level to 60 while keeping
    // the transition's current 5250.
    const Step steps[] = {
        {"step down", [&] { return bc.adjustBrightness(-5); }, 3400, 55},
        {"Quick Dim on", [&] { return bc.toggleQuickDim(); }, 3400, 20},
        {"Quick Dim off", [&] { return bc.toggleQuickDim(); }, 3400, 55},
        {"tint change", [&] { return c.setGlobalTemperature(4000); }, 4000, 55},
        {"transition tick half way toward off",
         [&]() -> QCoro::Task<> {
             // At 12:00 the 22:00-07:00 schedule says off, so the check starts a 30-minute
             // transition from 4000 K toward untinted. 900 s is half of it, and half way from 4000
             // to 6500 K is 5250.
             c.setSchedule(customSchedule(30));
             co_await c.checkSchedule();
             platform.clock->advance(900);
             co_await c.transitionTick();
         },
         5250, 55},
        {"step during the transition", [&] { return bc.adjustBrightness(5); }, 5250, 60},
        {"transition end",
         [&]() -> QCoro::Task<> {
             // Another 900 s reaches the end of the 30 minutes, so the tint is removed.
             platform.clock->advance(900);
             co_await c.transitionTick();
         },
         std::nullopt, 60},
        {"step with Night Shift off", [&] { return bc.adjustBrightness(5); }, std::nullopt, 65},
        {"profile", [&] { return ProfileManager::shared().applyProfile(evening); }, 3000, 40},
        {"Night Shift toggled off", [&] { return c.toggle(); }, std::nullopt, 40},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // drainEvents lets queued writes land before the ramp is compared.
        await(step.action());
        drainEvents();
        EXPECT_EQ(storedLevel(kA), step.level);
        EXPECT_EQ(shown(kA), composed(step.tint, step.level));
    }
}

// A display listed after the controller is running must get exactly one write with the tint it
// would have had from the start, or no write while night shift is off.
TEST_F(ComposedRampTest, ADisplayThatAppearsIsGivenTheCurrentTint) {
    struct Case {
        const char* what;
        bool applyToAllDisplays;
        bool enabled;
        std::optional<qint64> tint;  // of the display that appears
    };
    const Case cases[] = {
        {"one temperature for all", true, true, 3400},
        {"its own temperature", false, true, 5000},
        {"Night Shift off: left alone", true, false, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FakePlatform local;
        local.displayServices->displays.push_back({kA, 0x10AC, 0x4000 + kA, 1000 + kA, false});
        local.gammaTables->tables[kA] = GammaBrightnessService::defaultGammaTable();
        await(DisplayManager::shared().refreshDisplays());
        NightShiftSchedule s = customSchedule(30);
        s.mode = NightShiftSchedule::ScheduleMode::manual;
        s.applyToAllDisplays = k.applyToAllDisplays;
        SettingsManager::shared().saveNightShiftSchedule(s);
        // The stored map holds 5000 under the key kB will have once it appears. kA has no entry,
        // so only the per-display case tints kB with 5000.
        local.preferences->setDictionary(keys::perDisplayTemperature,
                                         {{QStringLiteral("Dell-Dell Display 16406-1022"), qint64(5000)}});
        auto& c = ColorTemperatureController::shared();
        drainEvents();
        await(c.setGlobalTemperature(3400));
        if (k.enabled) await(c.enable());
        // Writes from start-up and from enable are counted so that only the writes caused by the
        // new display are inspected.
        const size_t writesBefore = local.gammaTables->writes.size();

        // Plugged in: listed at the next refresh.
        local.displayServices->displays.push_back({kB, 0x10AC, 0x4000 + kB, 1000 + kB, false});
        local.gammaTables->tables[kB] = GammaBrightnessService::defaultGammaTable();
        await(DisplayManager::shared().refreshDisplays());
        drainEvents();
        const std::vector<std::pair<DisplayId, GammaTable>> written(
            local.gammaTables->writes.begin() + long(writesBefore), local.gammaTables->writes.end());
        if (!k.tint) {
            EXPECT_TRUE(written.empty());
            continue;
        }
        ASSERT_EQ(written.size(), 1u) << "only the display that appeared";
        EXPECT_EQ(written[0].first, kB);
        EXPECT_EQ(written[0].second, composed(k.tint, 100));

        // Unplugged and plugged in again: its ramp was reset, so it is tinted again.
        local.displayServices->displays.pop_back();
        await(DisplayManager::shared().refreshDisplays());
        local.displayServices->displays.push_back({kB, 0x10AC, 0x4000 + kB, 1000 + kB, false});
        await(DisplayManager::shared().refreshDisplays());
        // One write came at the first appearance; removal and return add exactly one more, and
        // that write leaves the tinted table shown.
        EXPECT_EQ(local.gammaTables->writes.size(), writesBefore + 2);
        EXPECT_EQ(local.gammaTables->tables[kB], composed(k.tint, 100));
    }
}

// Shortcuts pressed faster than the monitors answer, through the main loop: a
// monitor whose slow bus refuses (dimmed by the fall-back), one whose slow bus
// takes every level, and one without DDC/CI. Once everything has settled, each
// ramp is the composition of the stored level and the current tint.
TEST_F(ComposedRampTest, ABurstOfShortcutsEndsOnTheStoredLevelWithTheCurrentTint) {
    constexpr DisplayId kRefusing = 33, kAccepting = 44;
    // Per the description above, kRefusing's bus refuses writes and kAccepting's takes them. Each
    // send sleeps 300 µs, so presses overtake the monitors.
    platform.framebufferI2C->add("card0-DP-1", {{0x10AC, 0x4000 + kRefusing, 1000 + kRefusing}}, 1, {false});
    platform.framebufferI2C->add("card0-DP-2", {{0x10AC, 0x4000 + kAccepting, 1000 + kAccepting}});
    platform.framebufferI2C->onSend = [] { QThread::usleep(300); };
    addDisplays({kA, kRefusing, kAccepting});
    ASSERT_FALSE(display(kA).supportsDDC);
    ASSERT_TRUE(display(kRefusing).supportsDDC);
    storeBrightness({{kA, 60}, {kRefusing, 50}});
    auto& c = createController();
    BrightnessController& bc = BrightnessController::shared();

    // Swallows the failure lines printed for refused writes so they do not clutter the test
    // output.
    testing::internal::CaptureStdout();  // a failure line per refused write
    // Fixed seeds make each burst repeatable.
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int started = 0;
        int finished = 0;
        // started and finished count every spawned action, so the test knows when all of them have
        // completed however they interleave.
        const auto start = [&](std::function<QCoro::Task<>()> action) {
            ++started;
            spawn([action = std::move(action), &finished]() -> QCoro::Task<> {
                co_await action();
                ++finished;
            });
        };
        for (int i = 0; i < 400; ++i) {
            // 0-1 steps up, 2-3 steps down, 4 toggles; the remaining case uses Quick Dim one time
            // in four and otherwise sets a temperature.
            switch (random() % 6) {
                case 0:
                case 1: start([&] { return bc.adjustBrightness(5); }); break;
                case 2:
                case 3: start([&] { return bc.adjustBrightness(-5); }); break;
                case 4: start([&] { return c.toggle(); }); break;
                default:
                    if (random() % 4 == 0) {
                        start([&] { return bc.toggleQuickDim(); });
                    } else {
                        // random() % 3800 is 0-3799, so kelvin runs from 2700 to 6499, inside the
                        // allowed range.
                        const qint64 kelvin = 2700 + qint64(random() % 3800);
                        start([&c, kelvin] { return c.setGlobalTemperature(kelvin); });
                    }
            }
            // Now and then the loop gets to run between two presses.
            if (random() % 8 == 0) QCoreApplication::processEvents();
        }
        // Waits up to 60 s for every spawned action to finish.
        ASSERT_TRUE(runUntil([&] { return finished == started; }, 60'000));
        // Writes still queued on the DDC bus must finish before the ramps are compared.
        bc.ddcQueue().waitForDone();
        drainEvents();

        // The expected tint is whatever the controller ended on; it is untinted if the toggles
        // left it off.
        const std::optional<qint64> tint =
            c.isEnabled() ? std::optional<qint64>(c.globalTemperature()) : std::nullopt;
        EXPECT_EQ(shown(kA), composed(tint, storedLevel(kA))) << "without DDC/CI";
        EXPECT_EQ(shown(kRefusing), composed(tint, storedLevel(kRefusing))) << "dimmed by the fall-back";
        // This monitor takes its level over DDC/CI, so its gamma carries only the tint, at 100.
        EXPECT_EQ(shown(kAccepting), composed(tint, 100)) << "dims itself";
        for (DisplayId id : {kA, kRefusing, kAccepting})
            EXPECT_EQ(bc.displayBrightness().value(display(id).persistentId(), 75), storedLevel(id));
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
