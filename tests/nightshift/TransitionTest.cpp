/*
 * Tests how the colour-temperature controller ramps night shift between off and on. Each test
 * builds a controller through the fixture and moves a fake clock. It then calls checkSchedule,
 * transitionTick, startTransition or stopTransition directly and reads back three things: the
 * controller's state, the gamma-table writes recorded since forgetWrites, and whether the enabled
 * flag was saved. Table-driven suites cover the schedule check, single ticks and the saturating
 * arithmetic. The other tests follow whole transitions, switches made by hand during one, sun
 * times that arrive late, and the repeating timer that drives the ticks.
 */
#include <QPointer>
#include <QTimer>

#include <cctype>
#include <functional>
#include <cmath>
#include <string>
#include <limits>

#include "nightshift/NightShiftFixture.h"
#include "nightshift/SunriseSunsetService.h"
#include "settings/NightShiftSettingsModel.h"

using namespace dovra;
using namespace dovra::test;

namespace {

using Mode = NightShiftSchedule::ScheduleMode;
// Extremes of qint64, used by the rows that check duration and temperature arithmetic saturates
// instead of overflowing.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

class TransitionTest : public NightShiftFixture {
protected:
    // Global temperature `global`, night shift at `enabled` and, optionally, a
    // transition toward `running` started at the clock's current instant.
    ColorTemperatureController& prepare(bool enabled, std::optional<bool> running, qint64 global = 3400) {
        // A fresh controller per call, owned by the fixture; the returned reference stays usable
        // for the rest of the test.
        auto& c = createController();
        // Awaited before enabling, so the global temperature is already set when night shift comes
        // on or a transition starts.
        await(c.setGlobalTemperature(global));
        if (enabled) await(c.enable());
        // Not awaited: starting only records the start time, target and timer and writes no table,
        // as EachTimerFireStartsATick checks.
        if (running) c.startTransition(*running);
        return c;
    }
};

// One row of the schedule-check table: the state before the check, what the schedule asks for, and
// the state expected after it.
struct CheckCase {
    const char* name;
    Mode mode;
    bool enabled;
    std::optional<bool> running;  // target of a transition already under way
    bool active;                  // what the schedule asks for
    qint64 duration;
    bool enabledAfter;
    std::optional<bool> runningAfter;
    bool restarted;  // the transition's start moved to the check's instant
    // Whether the check wrote the enabled flag to storage.
    bool saved;
};

// clang-format off
const CheckCase kCheckCases[] = {
    {"manual never switches", Mode::manual, false, {}, true, 30, false, {}, false, false},
    {"manual leaves a transition running", Mode::manual, true, false, false, 30, true, false, false, false},
    {"already as asked", Mode::custom, true, {}, true, 30, true, {}, false, false},
    {"already as asked, transition continues", Mode::custom, false, true, false, 30, false, true, false, false},
    {"transition already leads there", Mode::custom, false, true, true, 30, false, true, false, false},
    {"duration 0 switches on at once", Mode::custom, false, {}, true, 0, true, {}, false, true},
    {"negative duration switches off at once", Mode::custom, true, {}, false, -5, false, {}, false, true},
    {"starts toward on", Mode::custom, false, {}, true, 30, false, true, true, false},
    {"starts toward off", Mode::custom, true, {}, false, 30, true, false, true, false},
    {"reverses a transition toward the current state", Mode::custom, true, true, false, 30, true, false, true, false},
    {"duration 0 switches and leaves the other transition", Mode::custom, false, false, true, 0, true, false, false,
     true},
};
// clang-format on

class ScheduleCheckTable : public TransitionTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ScheduleCheckTable, Check) {
    const CheckCase& k = GetParam();
    addDisplays({kA});
    // The time of day is chosen from k.active, so the custom schedule asks for on at 22:58:20 and
    // for off at 11:58:20.
    setLocal(QDate(2024, 3, 10), k.active ? QTime(22, 58, 20) : QTime(11, 58, 20));
    auto& c = prepare(k.enabled, k.running);
    // Taken before the clock moves, so a transition left alone can be told from one the check
    // restarted.
    const std::optional<Date> startedAt = c.transitionStartTime();
    // Without these 100 seconds a restarted transition would keep the same start time, and the
    // `restarted` column could not be checked.
    platform.clock->advance(100);
    NightShiftSchedule s = customSchedule(k.duration);
    s.mode = k.mode;
    c.setSchedule(s);
    // From here on, writes and saves count only what checkSchedule itself does.
    forgetWrites();

    await(c.checkSchedule());

    EXPECT_EQ(c.isEnabled(), k.enabledAfter);
    EXPECT_EQ(c.isInTransition(), k.runningAfter.has_value());
    if (k.runningAfter) {
        EXPECT_EQ(c.transitionTargetState(), *k.runningAfter);
        ASSERT_TRUE(c.transitionStartTime());
        // A restarted transition starts at the check's instant; a continued one keeps the start
        // recorded before the clock moved.
        EXPECT_EQ(*c.transitionStartTime(), k.restarted ? platform.clock->now() : *startedAt);
        ASSERT_NE(c.transitionTimer(), nullptr);
        EXPECT_TRUE(c.transitionTimer()->isActive());
    } else {
        // With no transition, both the start time and the timer are cleared, not merely stopped.
        EXPECT_FALSE(c.transitionStartTime());
        EXPECT_EQ(c.transitionTimer(), nullptr);
    }
    EXPECT_EQ(savedSinceForget(), k.saved);
    // A saved flag always equals the state the check left behind.
    if (k.saved) {
        EXPECT_EQ(storedEnabled(), k.enabledAfter);
    }
}

// Turns a row's prose name into a test name gtest accepts: letters and digits are kept, every
// other character is dropped and capitalises the next one. For example, "duration 0 switches on at
// once" becomes "Duration0SwitchesOnAtOnce". Names within one table must differ, because gtest
// rejects duplicate parameter names.
std::string caseName(const char* name) {
    std::string out;
    bool upper = true;
    for (const char* p = name; *p; ++p) {
        // The unsigned char cast keeps isalnum and toupper defined for bytes above 127.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            out += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(TransitionTest, ScheduleCheckTable, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return caseName(info.param.name); });

// One tick at `elapsed` seconds into a transition of `minutes` toward `target`. The ramp values
// follow trunc(6500 - 3100 * p) toward on and trunc(3400 + 3100 * p) toward off, with p = elapsed
// / (minutes * 60). For example, a quarter toward on gives p = 450 / 1800 = 0.25 and 6500 - 775 =
// 5725, and 1 second toward off gives 3401.72, truncated to 3401.
struct TickCase {
    const char* name;
    bool target;
    qint64 minutes;
    double elapsed;
    std::optional<qint64> ramp;  // absent: the tick finishes the transition
};

// clang-format off
const TickCase kTickCases[] = {
    {"half way toward on", true, 30, 900, 4950},
    {"half way toward off", false, 30, 900, 4950},
    {"quarter toward on", true, 30, 450, 5725},
    {"quarter toward off", false, 30, 450, 4175},
    {"truncated, not rounded, toward off", false, 30, 1, 3401},
    {"truncated, not rounded, toward on", true, 30, 1799, 3401},
    {"fraction of a second", true, 30, 0.5, 6499},
    {"end", true, 30, 1800, {}},
    {"past the end", false, 30, 5000, {}},
    {"no time elapsed", true, 30, 0, {}},
    {"clock set back", false, 30, -10, {}},
    {"duration 0", true, 0, 900, {}},
    {"negative duration", false, -1, 900, {}},
    {"duration too long for seconds: endless", true, kMax, 900, 6500},
    {"duration too long, toward off", false, kMax / 2, 900, 3400},
    {"duration too negative for seconds", true, kMin, 900, {}},
};
// clang-format on

class TickTable : public TransitionTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickTable, Tick) {
    const TickCase& k = GetParam();
    addDisplays({kA});
    setNight();
    // Night shift starts at the opposite of the target, so the transition leads away from the
    // current state.
    auto& c = prepare(!k.target, std::nullopt);
    // Copies the current schedule so that only the transition duration changes.
    NightShiftSchedule s = c.schedule();
    s.transitionDuration = k.minutes;
    c.setSchedule(s);
    c.startTransition(k.target);
    // Elapsed time may be fractional or negative; a negative value reads as a clock set back, and
    // the tick then finishes the transition.
    platform.clock->advance(k.elapsed);
    forgetWrites();

    await(c.transitionTick());

    if (k.ramp) {
        expectWrites({{kA, *k.ramp}});
        // During the ramp the enabled state stays as it was and nothing is saved; only the tint
        // moves.
        EXPECT_EQ(c.isEnabled(), !k.target);
        EXPECT_TRUE(c.isInTransition());
        EXPECT_FALSE(savedSinceForget());
    } else {
        // Finishing toward on writes the full global temperature of 3400; finishing toward off
        // writes no tint at all.
        expectWrites({{kA, k.target ? std::optional<qint64>(3400) : std::nullopt}});
        EXPECT_EQ(c.isEnabled(), k.target);
        EXPECT_FALSE(c.isInTransition());
        EXPECT_FALSE(c.transitionStartTime());
        EXPECT_EQ(c.transitionTimer(), nullptr);
        // Only a finished transition stores the new enabled flag.
        EXPECT_EQ(storedEnabled(), k.target);
    }
}

INSTANTIATE_TEST_SUITE_P(TransitionTest, TickTable, ::testing::ValuesIn(kTickCases),
                         [](const auto& info) { return caseName(info.param.name); });

// With no transition under way, a tick only stops: it writes no table and saves nothing.
TEST_F(TransitionTest, ATickWithoutARunningTransitionOnlyStops) {
    addDisplays({kA});
    auto& c = prepare(true, std::nullopt);
    forgetWrites();
    await(c.transitionTick());
    EXPECT_TRUE(c.isEnabled());
    EXPECT_FALSE(c.isInTransition());
    EXPECT_FALSE(savedSinceForget());
    expectWrites({});
}

// Inputs and expected result of one call to rampTemperature.
struct RampCase {
    bool target;
    qint64 global;
    double p;
    qint64 expected;
    double tolerance = 0;  // values beyond 2^53 are only as exact as a double
};

// Both helpers are static, so they are checked without a controller. Ramp example: toward on from
// 9000 at p = 0.5 gives 6500 - (6500 - 9000) * 0.5 = 7750.
TEST(TransitionArithmetic, RampAndDurationSaturateInsteadOfOverflowing) {
    const RampCase ramps[] = {
        {true, 3400, 0.5, 4950},
        {false, 3400, 0.25, 4175},
        {true, 9000, 0.5, 7750},  // an unlimited stored temperature ramps past neutral
        {true, kMax, 0.5, kMax / 2, 1e4},
        {false, kMax, 1e-300, kMax},  // 2^63 after rounding to double: saturated
        {false, kMin, 1e-300, kMin},
        {true, kMin, 0.999999, qint64(-9223362813482738688.0), 1e4},
    };
    for (const auto& r : ramps) {
        SCOPED_TRACE(r.global);
        // SCOPED_TRACE above labels any failure with the row's global temperature.
        const qint64 got = ColorTemperatureController::rampTemperature(r.target, r.global, r.p);
        // A tolerance of 0 demands an exact result; the others allow for a double's rounding at
        // this magnitude.
        if (r.tolerance == 0) {
            EXPECT_EQ(got, r.expected);
        } else {
            EXPECT_NEAR(double(got), double(r.expected), r.tolerance);
        }
    }
    // Minutes times 60, exact while the product fits: kMax / 60 * 60 is the largest exact value,
    // one minute more saturates to kMax, and one minute below kMin / 60 saturates to kMin.
    EXPECT_EQ(ColorTemperatureController::transitionSeconds(30), 1800);
    EXPECT_EQ(ColorTemperatureController::transitionSeconds(-2), -120);
    EXPECT_EQ(ColorTemperatureController::transitionSeconds(kMax / 60), kMax / 60 * 60);
    EXPECT_EQ(ColorTemperatureController::transitionSeconds(kMax / 60 + 1), kMax);
    EXPECT_EQ(ColorTemperatureController::transitionSeconds(kMin / 60 - 1), kMin);
}

TEST_F(TransitionTest, ThirtyMinutesTowardOnTickByTick) {
    addDisplays({kA, kB});
    // Display B has brightness 50, so its tint is expected scaled to that level while A's is at
    // 100.
    storeBrightness({{kB, 50}});
    setNight();
    auto& c = prepare(false, std::nullopt);
    c.setSchedule(customSchedule(30));
    // At night, a check on a 30-minute custom schedule starts a transition toward on.
    await(c.checkSchedule());
    ASSERT_TRUE(c.isInTransition());
    const Date start = *c.transitionStartTime();
    forgetWrites();

    for (int second = 1; second < 1800; ++second) {
        platform.clock->advance(1);
        await(c.transitionTick());
        // The exact per-second value. For example, second 900 gives 6500 - 1550 = 4950.
        const auto expected = qint64(std::trunc(6500.0 - 3100.0 * second / 1800.0));
        // One write per display on every tick.
        ASSERT_EQ(platform.gammaTables->writes.size(), 2u) << second;
        ASSERT_TRUE(isTint(platform.gammaTables->writes[0].second, expected, 100)) << second;
        ASSERT_TRUE(isTint(platform.gammaTables->writes[1].second, expected, 50)) << second;
        ASSERT_FALSE(c.isEnabled()) << second;
        // A check every minute must leave the transition alone, because it already leads where the
        // schedule asks.
        if (second % 60 == 0) {
            await(c.checkSchedule());
            ASSERT_EQ(*c.transitionStartTime(), start) << "a check restarted the transition";
        }
        ASSERT_FALSE(savedSinceForget()) << second;
        // Cleared by hand so the next iteration sees only its own tick's writes.
        platform.gammaTables->writes.clear();
        platform.gammaTables->shownLog.clear();
    }
    // Second 1800 ends the ramp: night shift turns on and the full temperature is written at each
    // display's level.
    platform.clock->advance(1);
    await(c.transitionTick());
    EXPECT_TRUE(c.isEnabled());
    EXPECT_FALSE(c.isInTransition());
    expectWrites({{kA, 3400, 100}, {kB, 3400, 50}});
    EXPECT_EQ(storedEnabled(), true);
}

TEST_F(TransitionTest, TowardOffStartsNearTheGlobalTemperatureAndEndsNeutral) {
    addDisplays({kA, kB});
    setDay();
    // Starting from a global temperature of 2900, the toward-off ramp covers 6500 - 2900 = 3600
    // over 600 seconds.
    auto& c = prepare(true, std::nullopt, 2900);
    c.setSchedule(customSchedule(10));
    await(c.checkSchedule());
    ASSERT_TRUE(c.isInTransition());
    ASSERT_FALSE(c.transitionTargetState());
    qint64 previous = 2900;
    // Samples every 37 seconds of the 10-minute ramp.
    for (int second = 1; second < 600; second += 37) {
        forgetWrites();
        // Sets the clock relative to the start instead of advancing it, so each sample lands on an
        // exact offset.
        platform.clock->set(*c.transitionStartTime() + second);
        await(c.transitionTick());
        // For example, second 38 gives 2900 + 3600 * 38 / 600 = 3128.
        const auto expected = qint64(2900 + 3600.0 * second / 600.0);
        // The tint only ever moves toward neutral.
        EXPECT_GE(expected, previous);
        expectWrites({{kA, expected}, {kB, expected}});
        previous = expected;
    }
    forgetWrites();
    platform.clock->set(*c.transitionStartTime() + 600);
    await(c.transitionTick());
    EXPECT_FALSE(c.isEnabled());
    // The end removes the tint rather than writing 6500.
    expectWrites({{kA, std::nullopt}, {kB, std::nullopt}});
    EXPECT_EQ(storedEnabled(), false);
}

TEST_F(TransitionTest, SwitchingOffByHandDuringATransitionTowardOffStopsTheTint) {
    addDisplays({kA});
    setDay();
    auto& c = prepare(true, std::nullopt);
    c.setSchedule(customSchedule(30));
    await(c.checkSchedule());
    platform.clock->advance(60);
    // This tick puts a ramp tint on the display before the switch.
    await(c.transitionTick());
    forgetWrites();
    // Switching off by hand removes that tint at once.
    await(c.disable());
    expectWrites({{kA, std::nullopt}});
    EXPECT_TRUE(c.isInTransition());  // the switch does not stop the transition

    forgetWrites();
    for (int i = 0; i < 30; ++i) {
        platform.clock->advance(1);
        await(c.transitionTick());
    }
    // While night shift is off, the toward-off ramp writes nothing.
    expectWrites({});
    // Far past the end, the tick finishes: it writes no tint again and stores off.
    platform.clock->advance(1800);
    await(c.transitionTick());
    expectWrites({{kA, std::nullopt}});
    EXPECT_FALSE(c.isInTransition());
    EXPECT_EQ(storedEnabled(), false);
}

TEST_F(TransitionTest, SwitchingOnByHandDuringATransitionTowardOnKeepsTheRamp) {
    addDisplays({kA});
    setNight();
    auto& c = prepare(false, std::nullopt);
    c.setSchedule(customSchedule(30));
    await(c.checkSchedule());
    // 450 seconds is a quarter of the ramp.
    platform.clock->advance(450);
    await(c.enable());
    forgetWrites();
    await(c.transitionTick());
    expectWrites({{kA, 5725}});  // the ramp replaces the full temperature
    EXPECT_TRUE(c.isEnabled());
    await(c.checkSchedule());  // shouldBe == isEnabled: the transition runs on
    EXPECT_TRUE(c.isInTransition());
    // 450 + 1350 brings the ramp to its full 1800 seconds.
    platform.clock->advance(1350);
    forgetWrites();
    await(c.transitionTick());
    expectWrites({{kA, 3400}});
    EXPECT_FALSE(c.isInTransition());
}

TEST_F(TransitionTest, ATransitionKeepsRunningAfterTheScheduleTurnsManual) {
    addDisplays({kA});
    setNight();
    auto& c = prepare(false, std::nullopt);
    c.setSchedule(customSchedule(30));
    await(c.checkSchedule());
    // The transition toward on was started before the schedule changed.
    c.setSchedule(NightShiftSchedule::defaultSchedule());
    // Even under the new schedule, the finished ramp switches night shift on and saves it.
    platform.clock->advance(1800);
    await(c.transitionTick());
    EXPECT_TRUE(c.isEnabled());
    EXPECT_EQ(storedEnabled(), true);
}

// Without displays, ticks write nothing and save nothing.
TEST_F(TransitionTest, AnEmptyDisplayListChangesNoTableUntilTheEnd) {
    setNight();
    auto& c = prepare(false, std::nullopt);
    c.setSchedule(customSchedule(30));
    await(c.checkSchedule());
    forgetWrites();
    for (int i = 0; i < 5; ++i) {
        platform.clock->advance(1);
        await(c.transitionTick());
    }
    expectWrites({});
    EXPECT_FALSE(savedSinceForget());
    // A display added before the end still receives the final tint.
    addDisplays({kA});
    platform.clock->advance(1800);
    await(c.transitionTick());
    EXPECT_TRUE(c.isEnabled());
    // The new monitor is dimmed in software: its tint is scaled by its level (100: none recorded).
    expectWrites({{kA, 3400, 100}});
    EXPECT_EQ(storedEnabled(), true);
}

// Before the first fix or time-zone guess nothing is known about the sun: a
// check then leaves night shift as it is, and the arrival runs a check at once.
struct UnknownSunCase {
    const char* name;
    bool stored;
    QTime at;  // local, UTC+2 on 1 May: the guess puts sunset near 19:00
    qint64 minutes;
    bool enabledAfter;
    std::optional<bool> transitionAfter;
};

// clang-format off
const UnknownSunCase kUnknownSunCases[] = {
    {"on at night stays on", true, {21, 0}, 30, true, {}},
    {"off at night fades on once known", false, {21, 0}, 30, false, true},
    {"on by day fades off once known", true, {12, 0}, 30, true, false},
    {"off at night switches on at once once known", false, {21, 0}, 0, true, {}},
    {"on by day switches off at once once known", true, {12, 0}, 0, false, {}},
};
// clang-format on

class UnknownSunTimes : public TransitionTest, public ::testing::WithParamInterface<UnknownSunCase> {};

TEST_P(UnknownSunTimes, ChangeNothingUntilTheyArrive) {
    const UnknownSunCase& k = GetParam();
    addDisplays({kA});
    // 1 May, local time at UTC+2.
    setLocal(QDate(2026, 5, 1), k.at, 2 * 3600);
    // The stored flag is what the controller reads as its state at creation.
    platform.preferences->setBool(keys::nightShiftEnabled, k.stored);
    NightShiftSchedule s = customSchedule(k.minutes);
    s.mode = Mode::sunsetToSunrise;
    // Saved before the controller exists, so it starts from this schedule.
    SettingsManager::shared().saveNightShiftSchedule(s);
    auto& c = createController();
    // A stored 0 reads as the slider's shortest duration; 0 itself switches at once.
    c.setSchedule(s);

    // Three checks over three minutes, all before any sun times are known.
    for (int minute = 0; minute < 3; ++minute) {
        platform.clock->advance(60);
        await(c.checkSchedule());
    }
    EXPECT_EQ(c.isEnabled(), k.stored);
    EXPECT_FALSE(c.isInTransition());
    expectWrites({});
    EXPECT_FALSE(savedSinceForget());

    // Swallows whatever the location failure prints.
    testing::internal::CaptureStdout();
    // The failure leads to the time-zone guess, whose arrival runs a check.
    platform.location->fail(QStringLiteral("Location service not available"));
    // Lets the queued arrival and its check run.
    drainEvents();
    testing::internal::GetCapturedStdout();
    // The guess has produced a sunset, so the row's outcome comes from a check with known sun
    // times.
    ASSERT_TRUE(c.sunriseSunsetService().sunset());
    EXPECT_EQ(c.isEnabled(), k.enabledAfter);
    EXPECT_EQ(c.isInTransition(), k.transitionAfter.has_value());
    if (k.transitionAfter) {
        EXPECT_EQ(c.transitionTargetState(), *k.transitionAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(TransitionTest, UnknownSunTimes, ::testing::ValuesIn(kUnknownSunCases),
                         [](const auto& info) { return caseName(info.param.name); });

// "Sunset to Sunrise" chosen in the Night Shift tab while running asks for the
// location there and then; however late the answer comes, its sun times run a
// check at once, here at night with no transition: night shift comes on.
struct LateAnswerCase {
    const char* name;
    // Delivers the location answer one way or another on the fake service.
    std::function<void(FakeLocation&)> answer;
};

const LateAnswerCase kLateAnswers[] = {
    {"a fix once authorised",
     [](FakeLocation& location) {
         // Granting authorisation leads to exactly one location request, which the fix then
         // answers.
         location.changeAuthorization(Location::AuthorizationStatus::authorizedAlways);
         drainEvents();
         EXPECT_EQ(location.locationRequests, 1);
         location.deliver({{52.5, 13.4}});
     }},
    {"the time-zone guess after an error",
     [](FakeLocation& location) { location.fail(QStringLiteral("Location service not available")); }},
};

class LateLocation : public TransitionTest, public ::testing::WithParamInterface<LateAnswerCase> {};

TEST_P(LateLocation, SunsetToSunriseChosenWhileRunningTurnsOnWhenItAnswers) {
    addDisplays({kA});
    // 23:30 local time at UTC+2, at night.
    setLocal(QDate(2026, 5, 1), QTime(23, 30), 2 * 3600);
    // A manual schedule with duration 0 is saved, so the controller starts with no interest in the
    // location.
    NightShiftSchedule manual = customSchedule(0);
    manual.mode = Mode::manual;
    SettingsManager::shared().saveNightShiftSchedule(manual);
    auto& c = createController();
    // Creating the controller under a manual schedule asks for no authorisation.
    EXPECT_EQ(platform.location->authorizationRequests, 0);

    NightShiftSettingsModel tab;
    // Choosing the mode in the settings tab asks for authorisation immediately.
    tab.chooseMode(int(Mode::sunsetToSunrise));
    EXPECT_EQ(platform.location->authorizationRequests, 1) << "asked when chosen, not at the next start";
    drainEvents();
    platform.clock->advance(60);
    await(c.checkSchedule());
    // The check before the answer leaves night shift off.
    EXPECT_FALSE(c.isEnabled()) << "nothing known about the sun yet";

    testing::internal::CaptureStdout();
    GetParam().answer(*platform.location);
    drainEvents();
    testing::internal::GetCapturedStdout();
    // The stored 0 reads as the slider's shortest: one minute to the end.
    EXPECT_TRUE(c.isInTransition());
    // Sixty seconds covers the whole shortest duration, so this tick finishes the transition.
    platform.clock->advance(60);
    await(c.transitionTick());
    EXPECT_TRUE(c.isEnabled());
    // The final tint is the global temperature at the display's gamma level.
    expectWrites({{kA, c.globalTemperature(), BrightnessController::shared().gammaLevel(display(kA))}});
    EXPECT_EQ(storedEnabled(), true);
}

INSTANTIATE_TEST_SUITE_P(TransitionTest, LateLocation, ::testing::ValuesIn(kLateAnswers),
                         [](const auto& info) { return caseName(info.param.name); });

TEST_F(TransitionTest, EachTimerFireStartsATick) {
    addDisplays({kA});
    setNight();
    auto& c = prepare(false, std::nullopt);
    c.startTransition(true);
    ASSERT_NE(c.transitionTimer(), nullptr);
    // A repeating one-second timer drives the ticks.
    EXPECT_EQ(c.transitionTimer()->interval(), 1000);
    EXPECT_FALSE(c.transitionTimer()->isSingleShot());
    expectWrites({});  // the start itself changes no table
    // 900 seconds on a transition toward on from 3400 gives the half-way value 4950 of an
    // 1800-second ramp.
    platform.clock->advance(900);
    // The timer runs on the real event loop; a 5 ms interval lets runUntil see it fire without
    // waiting seconds.
    c.transitionTimer()->setInterval(5);
    // With one display each tick writes one table, so two writes mean the timer fired at least
    // twice.
    EXPECT_TRUE(runUntil([&] { return platform.gammaTables->writes.size() >= 2; }));
    EXPECT_TRUE(isTint(platform.gammaTables->writes[0].second, 4950, 100));

    // A QPointer turns null if the timer is deleted, so the check below holds whether stopping
    // deletes or only stops it.
    QPointer<QTimer> timer = c.transitionTimer();
    c.stopTransition();
    EXPECT_EQ(c.transitionTimer(), nullptr);
    EXPECT_FALSE(c.transitionStartTime());
    EXPECT_TRUE(timer.isNull() || !timer->isActive());
}

TEST_F(TransitionTest, ARestartReplacesTheTimer) {
    setNight();
    auto& c = prepare(false, std::nullopt);
    c.startTransition(true);
    QPointer<QTimer> first = c.transitionTimer();
    // Advanced so the restart's start time differs from the first one.
    platform.clock->advance(10);
    c.startTransition(false);
    EXPECT_NE(c.transitionTimer(), first.data());
    // The old timer is either deleted or no longer running.
    EXPECT_TRUE(first.isNull() || !first->isActive());
    EXPECT_EQ(*c.transitionStartTime(), platform.clock->now());
    EXPECT_FALSE(c.transitionTargetState());
}

}  // namespace
