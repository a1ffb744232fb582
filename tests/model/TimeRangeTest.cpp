/*
 * Tests for TimeRange, TimeOfDay and NightShiftSchedule. For a range, they check the start is
 * included and the end excluded, that ranges wrap past midnight and use the date-time's own zone,
 * and that hour/minute fields are compared unnormalised and without overflow. For a schedule, they
 * check its activity rule in each mode. at() builds date-times on one fixed day in UTC unless
 * another zone is given. ScheduleTest turns them into Date values and builds schedules around a
 * 22:00–7:00 range.
 */
#include <gtest/gtest.h>

#include <limits>

#include "model/NightShiftSchedule.h"
#include "model/TimeRange.h"

using namespace dovra;

namespace {

// Extreme field values placed in hours and minutes to show that minute counts do not overflow.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Only the clock time and zone of the result matter to contains(); the fixed day keeps cases
// comparable.
QDateTime at(int hour, int minute, int second = 0, const QTimeZone& zone = QTimeZone::utc()) {
    return QDateTime(QDate(2024, 3, 10), QTime(hour, minute, second), zone);
}

struct ClockTime {
    int hour, minute, second;
};

}  // namespace

// night wraps past midnight, office does not, and empty has equal ends, so it contains no time at
// all.
TEST(TimeRange, StartIncludedEndExcludedAndWrapPastMidnight) {
    struct Case {
        TimeRange range;
        ClockTime time;
        bool inside;
    };
    const TimeRange night{{22, 0}, {7, 0}};
    const TimeRange office{{9, 0}, {17, 0}};
    const TimeRange empty{{8, 0}, {8, 0}};
    const Case cases[] = {
        {night, {22, 0, 0}, true},    {night, {23, 30, 0}, true},  {night, {0, 0, 0}, true},
        {night, {6, 59, 0}, true},    {night, {6, 59, 59}, true},  {night, {7, 0, 0}, false},
        {night, {21, 59, 59}, false}, {night, {12, 0, 0}, false},  {office, {9, 0, 0}, true},
        {office, {16, 59, 59}, true}, {office, {17, 0, 0}, false}, {office, {8, 59, 59}, false},
        {office, {0, 0, 0}, false},   {empty, {8, 0, 0}, false},   {empty, {7, 59, 0}, false},
        {empty, {8, 1, 0}, false},    {empty, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        // Labels each case by its range and clock time so a failure names which one failed.
        SCOPED_TRACE(testing::Message()
                     << c.range.start.hour << ":" << c.range.start.minute << "-" << c.range.end.hour << " at "
                     << c.time.hour << ":" << c.time.minute << ":" << c.time.second);
        EXPECT_EQ(c.range.contains(at(c.time.hour, c.time.minute, c.time.second)), c.inside);
    }
}

// contains() reads the clock time in the date-time's own zone, so one instant can fall inside or
// outside depending on the zone.
TEST(TimeRange, UsesTheClockTimeOfTheDateTimesZone) {
    const TimeRange night{{22, 0}, {7, 0}};
    const QDateTime instant = at(21, 30);  // 21:30 UTC
    EXPECT_FALSE(night.contains(instant));
    EXPECT_TRUE(night.contains(instant.toTimeZone(QTimeZone(3600))));                 // 22:30
    EXPECT_FALSE(night.contains(instant.toTimeZone(QTimeZone(-3600))));               // 20:30
    EXPECT_TRUE(night.contains(instant.toTimeZone(QTimeZone(9 * 3600 + 29 * 60))));   // 06:59
    EXPECT_FALSE(night.contains(instant.toTimeZone(QTimeZone(9 * 3600 + 30 * 60))));  // 07:00
}

// Stored hours and minutes are never normalised; no count may overflow.
TEST(TimeRange, UnnormalisedAndHugeValues) {
    struct Case {
        const char* name;
        TimeRange range;
        ClockTime time;
        bool inside;
    };
    // Ranges are compared as raw minute counts, not reduced to one day. 25:00 is 1500, so
    // 25:00–26:00 contains nothing, and 22:00–25:00 holds 23:59 but not 0:30. 25:00–7:00 has start
    // after end, so it wraps: it holds 6:00 (360 < 420) but not 23:00.
    const Case cases[] = {
        {"start after every day time", {{25, 0}, {26, 0}}, {23, 59, 0}, false},
        {"end after every day time", {{22, 0}, {25, 0}}, {23, 59, 0}, true},
        {"end after every day time, early", {{22, 0}, {25, 0}}, {0, 30, 0}, false},
        {"start 25:00 wraps to before end", {{25, 0}, {7, 0}}, {6, 0, 0}, true},
        {"start 25:00 wraps, after end", {{25, 0}, {7, 0}}, {23, 0, 0}, false},
        {"0:60 is 1:00", {{0, 60}, {2, 0}}, {1, 0, 0}, true},
        {"negative minutes", {{1, -30}, {1, 0}}, {0, 30, 0}, true},
        {"max hour start", {{kMax, kMax}, {0, 0}}, {12, 0, 0}, false},
        {"max hour end", {{0, 0}, {kMax, kMax}}, {23, 59, 0}, true},
        {"min hour start", {{kMin, kMin}, {1, 0}}, {0, 59, 0}, true},
        {"min hour end", {{1, 0}, {kMin, kMin}}, {0, 0, 0}, false},
        {"min hour end, wrap side", {{1, 0}, {kMin, kMin}}, {1, 0, 0}, true},
        {"both extreme", {{kMax, kMax}, {kMin, kMin}}, {12, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.contains(at(c.time.hour, c.time.minute, c.time.second)), c.inside);
    }
    // An invalid QDateTime is outside even a range covering the whole day.
    EXPECT_FALSE((TimeRange{{0, 0}, {24, 0}}).contains(QDateTime()));
}

// 1:00 and 0:60 share the minute count 60 but differ field by field, so they are not equal; 25:00
// counts as 1500.
TEST(TimeOfDay, EqualityComparesFieldsNotMinuteCounts) {
    EXPECT_NE((TimeOfDay{1, 0}), (TimeOfDay{0, 60}));
    EXPECT_EQ((TimeOfDay{1, 0}).minuteCount(), (TimeOfDay{0, 60}).minuteCount());
    EXPECT_EQ((TimeOfDay{25, 0}).minuteCount(), 1500);
}

class ScheduleTest : public testing::Test {
protected:
    using Mode = NightShiftSchedule::ScheduleMode;
    // A UTC clock time on the fixed day, turned into a Date for isActive().
    static Date dateAt(int hour, int minute, int second = 0, const QTimeZone& zone = QTimeZone::utc()) {
        return date::fromDateTime(at(hour, minute, second, zone));
    }
    // Uses the default duration 30 and true, so only the mode and range differ from
    // defaultSchedule().
    static NightShiftSchedule schedule(Mode mode,
                                       std::optional<TimeRange> range = TimeRange{{22, 0}, {7, 0}}) {
        return {mode, range, 30, true};
    }
    const QTimeZone utc = QTimeZone::utc();
};

TEST_F(ScheduleTest, DefaultSchedule) {
    EXPECT_EQ(NightShiftSchedule::defaultSchedule(),
              (NightShiftSchedule{Mode::manual, TimeRange{{22, 0}, {7, 0}}, 30, true}));
}

// Raw texts must match exactly: wrong case, a trailing space or empty text gives no mode.
TEST_F(ScheduleTest, ModeTexts) {
    EXPECT_EQ(NightShiftSchedule::rawValue(Mode::manual), "Manual");
    EXPECT_EQ(NightShiftSchedule::rawValue(Mode::sunsetToSunrise), "Sunset to Sunrise");
    EXPECT_EQ(NightShiftSchedule::rawValue(Mode::custom), "Custom Schedule");
    for (auto mode : {Mode::manual, Mode::sunsetToSunrise, Mode::custom})
        EXPECT_EQ(NightShiftSchedule::modeFromRawValue(NightShiftSchedule::rawValue(mode)), mode);
    for (const char* text : {"manual", "Custom", "Sunset To Sunrise", "", "Manual "})
        EXPECT_FALSE(NightShiftSchedule::modeFromRawValue(text)) << text;
}

// Manual stays off at every hour, whether given a whole-day range, sunrise and sunset, or neither.
TEST_F(ScheduleTest, ManualIsNeverActiveEvenWithARange) {
    for (int hour : {0, 6, 22, 23}) {
        EXPECT_FALSE(schedule(Mode::manual).isActive(dateAt(hour, 0), dateAt(6, 0), dateAt(19, 0), utc));
        EXPECT_FALSE(
            schedule(Mode::manual, TimeRange{{0, 0}, {24, 0}}).isActive(dateAt(hour, 0), {}, {}, utc));
    }
}

// Custom with no range is never active; with a range, it uses the given zone and ignores sunrise
// and sunset.
TEST_F(ScheduleTest, CustomUsesTheRangeInTheGivenZone) {
    EXPECT_FALSE(schedule(Mode::custom, std::nullopt).isActive(dateAt(23, 0), {}, {}, utc));
    const auto custom = schedule(Mode::custom);
    EXPECT_TRUE(custom.isActive(dateAt(23, 0), {}, {}, utc));
    EXPECT_TRUE(custom.isActive(dateAt(6, 59), {}, {}, utc));
    EXPECT_TRUE(custom.isActive(dateAt(6, 59, 59), {}, {}, utc));
    EXPECT_FALSE(custom.isActive(dateAt(7, 0), {}, {}, utc));
    // 21:30 UTC is 23:30 two hours east.
    EXPECT_FALSE(custom.isActive(dateAt(21, 30), {}, {}, utc));
    EXPECT_TRUE(custom.isActive(dateAt(21, 30), {}, {}, QTimeZone(7200)));
    // Sunrise and sunset do not matter here.
    EXPECT_FALSE(custom.isActive(dateAt(12, 0), dateAt(13, 0), dateAt(11, 0), utc));
}

// Activity starts at sunset inclusive and ends at sunrise exclusive, and is off if either is
// absent. If sunrise is after sunset (times in seconds, 86400 a day), only that span is active;
// otherwise it wraps, so equal instants make every time active.
TEST_F(ScheduleTest, SunsetToSunriseComparesInstants) {
    const auto sun = schedule(Mode::sunsetToSunrise);
    const Date sunrise = dateAt(6, 30);
    const Date sunset = dateAt(19, 0);
    struct Case {
        const char* name;
        Date at;
        std::optional<Date> sunrise, sunset;
        bool active;
    };
    const Case cases[] = {
        {"sunrise absent", dateAt(23, 0), std::nullopt, sunset, false},
        {"sunset absent", dateAt(23, 0), sunrise, std::nullopt, false},
        {"both absent", dateAt(23, 0), std::nullopt, std::nullopt, false},
        {"at sunset", sunset, sunrise, sunset, true},
        {"just before sunset", sunset - 0.001, sunrise, sunset, false},
        {"at sunrise", sunrise, sunrise, sunset, false},
        {"just before sunrise", sunrise - 0.001, sunrise, sunset, true},
        {"midday", dateAt(12, 0), sunrise, sunset, false},
        {"late evening", dateAt(23, 59), sunrise, sunset, true},
        {"early morning", dateAt(0, 0), sunrise, sunset, true},
        {"same instant: at it", sunset, sunset, sunset, true},
        {"same instant: earlier", sunset - 3600, sunset, sunset, true},
        {"same instant: later", sunset + 3600, sunset, sunset, true},
        {"tomorrow's sunrise: between", sunset + 3600, sunrise + 86400, sunset, true},
        {"tomorrow's sunrise: before sunset", dateAt(12, 0), sunrise + 86400, sunset, false},
        {"tomorrow's sunrise: at it", sunrise + 86400, sunrise + 86400, sunset, false},
        {"tomorrow's sunrise: the next evening", sunset + 86400, sunrise + 86400, sunset, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sun.isActive(c.at, c.sunrise, c.sunset, utc), c.active);
        // The zone plays no part in this mode.
        EXPECT_EQ(sun.isActive(c.at, c.sunrise, c.sunset, QTimeZone(-5 * 3600)), c.active);
    }
}
