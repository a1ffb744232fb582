/*
 * Tests the sunrise and sunset service against a fake platform whose clock and location port are
 * set by hand. SunriseSunsetService::shared() binds to the FakePlatform built in the same scope:
 * the creation test checks that the service becomes the location delegate. Tests set the local
 * time and then feed fixes, failures or authorization changes. They drain the event loop
 * afterwards, because the service queues that work on the main loop. The checks cover the solar
 * computation on local dates, the time-zone fallback location, when a location is requested, the
 * single-shot refresh timer and a parameterised suite that walks the wall clock through DST
 * changes, suspends, clock jumps and zone changes.
 */
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "fakes/FakePlatform.h"
#include "model/NightShiftSchedule.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "nightshift/SunriseSunsetService.h"
#include "platform/linux/ZoneTab.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

namespace {

using Status = Location::AuthorizationStatus;

class SunriseSunsetServiceTest : public ::testing::Test {
protected:
    // Fake clock and location port that the shared service reads in each fixture test.
    FakePlatform platform;

    // Uses a fixed-offset zone, so no DST applies. For example, -4 * 3600 gives UTC-4 all year.
    void setLocal(QDate date, QTime time, int offsetSeconds) {
        const QTimeZone zone(offsetSeconds);
        platform.clock->setTimeZone(zone);
        platform.clock->set(QDateTime(date, time, zone));
    }

    // Shows a service Date in the clock's current zone, so tests can compare local dates and wall
    // times.
    QDateTime local(Date d) const { return platform.clock->dateTime(d); }

    // States expected instants in UTC components, independent of whatever zone the clock uses.
    static Date utc(int y, int mo, int d, int h, int mi) {
        return date::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()));
    }
};

// Right after creation the service has asked for neither authorization nor a fix, and it holds no
// sun times or location.
TEST_F(SunriseSunsetServiceTest, CreationWiresTheLocationPortAndRequestsNothing) {
    auto& service = SunriseSunsetService::shared();
    EXPECT_EQ(platform.location->delegate, &service);
    EXPECT_EQ(platform.location->accuracy, 1000.0);
    EXPECT_EQ(&service.locationManager(), platform.location);
    EXPECT_EQ(platform.location->authorizationRequests, 0);
    EXPECT_EQ(platform.location->locationRequests, 0);
    EXPECT_FALSE(service.sunrise());
    EXPECT_FALSE(service.sunset());
    EXPECT_FALSE(service.lastLocation());
    EXPECT_EQ(service.locationStatus(), Status::notDetermined);
}

// At 40.9 N, 74.3 W and UTC-4, sunrise at 09:26 UT is 05:26 local. Sunset at 00:33 UT on the 26th
// is 20:33 local on the 25th, which matches the first row of kSunCases.
TEST_F(SunriseSunsetServiceTest, AlmanacExampleLandsOnTheLocalDate) {
    setLocal(QDate(1990, 6, 25), QTime(12, 0), -4 * 3600);
    auto& service = SunriseSunsetService::shared();
    const Date d = platform.clock->now();
    EXPECT_EQ(service.calculateSunTime(d, true, 40.9, -74.3), utc(1990, 6, 25, 9, 26));
    // UT 00:33 belongs to the evening of the 25th local time, i.e. the 26th in UTC.
    EXPECT_EQ(service.calculateSunTime(d, false, 40.9, -74.3), utc(1990, 6, 26, 0, 33));
}

// One solar case. The expected times are local wall times, and empty optionals mean the sun
// neither rises nor sets that day, as in the two 80 N rows.
struct SunCase {
    const char* name;
    int offsetHours;
    double latitude;
    double longitude;
    QDate date;
    QTime clock;                   // local time of the instant asked about
    std::optional<QTime> sunrise;  // local
    std::optional<QTime> sunset;   // local
};

// clang-format off
const SunCase kSunCases[] = {
    {"Almanac example UTC-4", -4, 40.9, -74.3, {1990, 6, 25}, {12, 0}, QTime(5, 26), QTime(20, 33)},
    {"UTC-4 late evening uses the local day", -4, 40.9, -74.3, {1990, 6, 25}, {23, 50}, QTime(5, 26), QTime(20, 33)},
    {"UTC-8 winter", -8, 34.05, -118.24, {2023, 12, 21}, {12, 0}, QTime(6, 54), QTime(16, 47)},
    {"UTC+1 early spring", 1, 48.85, 2.35, {2023, 3, 1}, {12, 0}, QTime(7, 33), QTime(18, 33)},
    {"UTC+1 midsummer", 1, 52.52, 13.40, {2023, 6, 21}, {12, 0}, QTime(3, 42), QTime(20, 33)},
    {"UTC+9 midsummer", 9, 35.68, 139.69, {2023, 6, 21}, {12, 0}, QTime(4, 25), QTime(19, 0)},
    {"UTC+9 just after midnight uses the local day", 9, 35.68, 139.69, {2023, 6, 21}, {0, 30}, QTime(4, 25),
     QTime(19, 0)},
    {"UTC+9 winter", 9, 35.68, 139.69, {2023, 12, 21}, {12, 0}, QTime(6, 46), QTime(16, 31)},
    {"London new year", 0, 51.5, 0, {2024, 1, 1}, {12, 0}, QTime(8, 5), QTime(16, 1)},
    {"midnight sun at 80 N", 0, 80, 0, {2023, 6, 21}, {12, 0}, {}, {}},
    {"polar night at 80 N", 0, 80, 0, {2023, 12, 21}, {12, 0}, {}, {}},
};
// clang-format on

TEST_F(SunriseSunsetServiceTest, SunTimesFallOnTheDaysOwnLocalDate) {
    // The late-evening and just-after-midnight rows show that the day is picked by the local date.
    // At UTC+9 and 00:30, the UTC date is still the 20th, but the expected times are on the 21st.
    for (const SunCase& k : kSunCases) {
        SCOPED_TRACE(k.name);
        // Each case sets its own zone and instant on a fresh FakePlatform before the shared
        // service is fetched.
        FakePlatform fresh;
        const QTimeZone zone(k.offsetHours * 3600);
        fresh.clock->setTimeZone(zone);
        fresh.clock->set(QDateTime(k.date, k.clock, zone));
        auto& service = SunriseSunsetService::shared();
        service.calculateSunTimes({k.latitude, k.longitude});

        // Presence must agree first. Then the computed instant, shown in the case's zone, must
        // fall on the case's date at the expected minute.
        for (const auto& [computed, expected] :
             {std::pair{service.sunrise(), k.sunrise}, {service.sunset(), k.sunset}}) {
            ASSERT_EQ(computed.has_value(), expected.has_value());
            if (!expected) continue;
            const QDateTime at = fresh.clock->dateTime(*computed);
            EXPECT_EQ(at.date(), k.date);
            EXPECT_EQ(at.time(), *expected);
        }
        // Polar rows have no times, so the schedule check below is skipped for them.
        if (!k.sunrise) continue;
        // With both on the same date the schedule is on in the evening and early
        // morning of that day and off at noon.
        NightShiftSchedule s = NightShiftSchedule::defaultSchedule();
        s.mode = NightShiftSchedule::ScheduleMode::sunsetToSunrise;
        // Builds the instant at hour h on the case's date in the case's zone.
        const auto at = [&](int h) { return date::fromDateTime(QDateTime(k.date, QTime(h, 0), zone)); };
        EXPECT_TRUE(s.isActive(at(22), service.sunrise(), service.sunset(), zone));
        EXPECT_TRUE(s.isActive(at(3), service.sunrise(), service.sunset(), zone));
        EXPECT_FALSE(s.isActive(at(12), service.sunrise(), service.sunset(), zone));
    }
}

// A UTC offset in seconds and the fallback longitude it should yield.
struct FallbackCase {
    int offsetSeconds;
    double longitude;
};

TEST_F(SunriseSunsetServiceTest, FallbackLongitudeFollowsTheUtcOffset) {
    // The expected longitude is the offset in hours times 15. So 7200 s is 2 h, giving 30.0, and
    // 19800 s is 5.5 h, giving 82.5. +14 h gives 210.0 with no wrapping, and the latitude stays 40
    // throughout.
    const FallbackCase cases[] = {
        {7200, 30.0}, {-5 * 3600, -75.0}, {19800, 82.5}, {0, 0.0}, {14 * 3600, 210.0}};
    for (const auto& [offset, longitude] : cases) {
        SCOPED_TRACE(offset);
        platform.clock->setTimeZone(QTimeZone(offset));
        const Location::Fix fix = SunriseSunsetService::fallbackLocation(*platform.clock, *platform.location);
        EXPECT_EQ(fix.latitude, 40.0);
        EXPECT_EQ(fix.longitude, longitude);
    }
}

// Uses the offset in force at the clock's current instant. In July Berlin is at +2 h, giving 30.0,
// and in January at +1 h, giving 15.0. The test is skipped when the system has no zone database.
TEST_F(SunriseSunsetServiceTest, FallbackUsesTheOffsetInForceNow) {
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) GTEST_SKIP() << "no time-zone database";
    platform.clock->setTimeZone(berlin);
    platform.clock->set(QDateTime(QDate(2024, 7, 1), QTime(12, 0), berlin));
    EXPECT_EQ(SunriseSunsetService::fallbackLocation(*platform.clock, *platform.location).longitude, 30.0);
    platform.clock->set(QDateTime(QDate(2024, 1, 1), QTime(12, 0), berlin));
    EXPECT_EQ(SunriseSunsetService::fallbackLocation(*platform.clock, *platform.location).longitude, 15.0);
}

// The zone's own place from the time-zone database beats latitude 40 and the
// offset's longitude, which put Helsinki's midsummer sunset at 19:32.
TEST_F(SunriseSunsetServiceTest, TheFallbackTakesTheZonesEntryInTheTimeZoneDatabase) {
    const QTimeZone helsinki("Europe/Helsinki");
    ASSERT_TRUE(helsinki.isValid());
    // The fixture copy of zone1970.tab is parsed into the location port's zone coordinates, which
    // the fallback looks up by zone id.
    QFile table(QStringLiteral(DOVRA_FIXTURES_DIR "/zoneinfo/zone1970.tab"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    platform.location->zoneCoordinates = ZoneTab::parse(table.readAll());
    platform.clock->setTimeZone(helsinki);
    platform.clock->set(QDateTime(QDate(2026, 6, 21), QTime(12, 0), helsinki));

    auto& service = SunriseSunsetService::shared();
    // Stdout is captured only to keep the printed error out of the test output. The fallback runs
    // once drainEvents processes the queued work.
    testing::internal::CaptureStdout();
    platform.location->fail(QStringLiteral("Location service not available"));
    testing::internal::GetCapturedStdout();
    drainEvents();
    ASSERT_TRUE(service.lastLocation());
    // These are the table's coordinates for the Helsinki zone, not the 40-degree guess.
    EXPECT_NEAR(service.lastLocation()->latitude, 60.1667, 1e-3);
    EXPECT_NEAR(service.lastLocation()->longitude, 24.9667, 1e-3);
    ASSERT_TRUE(service.sunset());
    const QDateTime sunset = local(*service.sunset());
    EXPECT_EQ(sunset.date(), QDate(2026, 6, 21));
    // The sunset is compared in minutes since local midnight, and must be 22:49 within two
    // minutes.
    EXPECT_NEAR(sunset.time().msecsSinceStartOfDay() / 60'000, 22 * 60 + 49, 2)
        << sunset.toString().toStdString();

    // A zone without an entry keeps the formula.
    platform.clock->setTimeZone(QTimeZone(3 * 3600));
    // A fixed +3 h zone has no table entry, so the formula gives latitude 40 and longitude 3 * 15
    // = 45.
    const Location::Fix guess = SunriseSunsetService::fallbackLocation(*platform.clock, *platform.location);
    EXPECT_EQ(guess.latitude, 40.0);
    EXPECT_EQ(guess.longitude, 45.0);
}

// The expected text shows the trailing full stop of the error dropped before "; sunrise…", and the
// zone written as UTC+02.
TEST_F(SunriseSunsetServiceTest, ALocationErrorIsPrintedAndReplacedByTheTimeZoneGuess) {
    setLocal(QDate(2024, 5, 1), QTime(10, 0), 2 * 3600);
    auto& service = SunriseSunsetService::shared();
    testing::internal::CaptureStdout();
    platform.location->fail(QStringLiteral("The operation couldn't be completed."));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        printed,
        "Location manager error: The operation couldn't be completed; sunrise and sunset are taken from "
        "the time zone UTC+02 instead\n");
    // The message is printed at once, but the fallback location is applied only when the event
    // loop runs.
    EXPECT_FALSE(service.lastLocation());  // the work is queued on the main loop
    drainEvents();
    ASSERT_TRUE(service.lastLocation());
    EXPECT_EQ(service.lastLocation()->latitude, 40.0);
    EXPECT_EQ(service.lastLocation()->longitude, 30.0);
    const Date now = platform.clock->now();
    // The published times equal a direct computation at the guessed point 40 N, 30 E for the
    // current instant.
    EXPECT_EQ(service.sunrise(), service.calculateSunTime(now, true, 40.0, 30.0));
    EXPECT_EQ(service.sunset(), service.calculateSunTime(now, false, 40.0, 30.0));
    EXPECT_TRUE(service.sunrise().has_value());

    // A later fix replaces the guess.
    platform.location->deliver({{51.5, -0.1}});
    drainEvents();
    // A real fix delivered after the guess replaces it.
    EXPECT_EQ(service.lastLocation()->longitude, -0.1);
}

TEST_F(SunriseSunsetServiceTest, FixesUseTheLastOneAndAnEmptyListDoesNothing) {
    setLocal(QDate(2024, 5, 1), QTime(10, 0), 0);
    auto& service = SunriseSunsetService::shared();
    int sunriseSignals = 0;
    QObject::connect(&service, &SunriseSunsetService::sunriseChanged, [&] { ++sunriseSignals; });
    platform.location->deliver({});
    drainEvents();
    EXPECT_FALSE(service.lastLocation());
    EXPECT_EQ(sunriseSignals, 0);

    platform.location->deliver({{10, 10}, {51.5, 0}});
    drainEvents();
    ASSERT_TRUE(service.lastLocation());
    EXPECT_EQ(service.lastLocation()->latitude, 51.5);
    EXPECT_EQ(service.sunrise(), service.calculateSunTime(platform.clock->now(), true, 51.5, 0));
    EXPECT_EQ(sunriseSignals, 1);
}

// The status reported, whether a fix already exists, and the location requests expected from the
// authorization callback and from updateSunTimes.
struct AuthorizationCase {
    Status status;
    bool locationKnown;
    int requestsFromCallback;
    int requestsFromUpdate;
};

TEST_F(SunriseSunsetServiceTest, OnlyStatusThreeRequestsALocation) {
    // The table expects only authorizedAlways to request a location. The callback always asks,
    // while updateSunTimes asks only when no fix is known and otherwise reuses the one it has.
    const AuthorizationCase cases[] = {
        {Status::authorizedAlways, false, 1, 1},
        {Status::authorizedAlways, true, 1, 0},  // every callback asks again; the refresh reuses the fix
        {Status::authorizedWhenInUse, false, 0, 0},
        {Status::denied, false, 0, 0},
        {Status::restricted, false, 0, 0},
        {Status::notDetermined, false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.status));
        FakePlatform fresh;
        auto& service = SunriseSunsetService::shared();
        // Delivering a fix first gives the case a known location before the authorization changes.
        if (k.locationKnown) {
            fresh.location->deliver({{40, 10}});
            drainEvents();
        }
        fresh.location->changeAuthorization(k.status);
        // The authorization change is queued, so the status stays notDetermined until the loop is
        // drained.
        EXPECT_EQ(service.locationStatus(), Status::notDetermined);  // queued
        drainEvents();
        EXPECT_EQ(service.locationStatus(), k.status);
        EXPECT_EQ(fresh.location->locationRequests, k.requestsFromCallback);

        // The counter is reset so the next check counts only the requests made by updateSunTimes.
        fresh.location->locationRequests = 0;
        service.updateSunTimes();
        EXPECT_EQ(fresh.location->locationRequests, k.requestsFromUpdate);
        EXPECT_EQ(service.sunrise().has_value(), k.locationKnown);
    }
}

// A zone id, a local launch instant and the real milliseconds until the next local day begins.
struct DelayCase {
    const char* zone;
    QDate date;
    QTime launch;
    qint64 delayMs;
};

TEST_F(SunriseSunsetServiceTest, TheRefreshIsArmedForTheNextDayOrTheNextWallClockCheck) {
    // clang-format off
    const DelayCase cases[] = {
        {"UTC", {2026, 2, 28}, {23, 59}, 60'000},
        {"UTC", {2026, 2, 28}, {23, 59, 59, 500}, 500},
        {"UTC", {2026, 2, 28}, {12, 0}, 43'200'000},
        {"UTC", {2026, 2, 28}, {0, 0}, 86'400'000},
        {"Europe/Berlin", {2026, 10, 25}, {0, 5}, 89'700'000},        // 25 hours
        {"Europe/Berlin", {2026, 3, 29}, {0, 5}, 82'500'000},         // 23 hours
        {"America/Santiago", {2026, 9, 5}, {23, 30}, 1'800'000},      // the next day starts at 01:00
        {"America/Santiago", {2026, 9, 6}, {1, 0}, 82'800'000},
        {"America/Havana", {2026, 3, 7}, {23, 30}, 1'800'000},
        {"America/Havana", {2026, 10, 31}, {23, 30}, 1'800'000},      // the first of two midnights
    };
    // clang-format on
    for (const auto& [zoneId, day, launch, delay] : cases) {
        const QTimeZone zone(zoneId);
        ASSERT_TRUE(zone.isValid()) << zoneId;
        SCOPED_TRACE(std::string(zoneId) + " " +
                     QDateTime(day, launch, zone).toString(Qt::ISODate).toStdString());
        FakePlatform fresh;
        fresh.clock->setTimeZone(zone);
        fresh.clock->set(QDateTime(day, launch, zone));
        // At 23:59 UTC, 60,000 ms remain. Berlin on 25 Oct at 00:05 is in a 25-hour day, so
        // 90,000,000 − 300,000 = 89,700,000. Santiago on 5 Sep at 23:30 gives 1,800,000, because
        // the next day starts at 01:00, half an hour of real time away.
        EXPECT_EQ(SunriseSunsetService::delayUntilNextDay(*fresh.clock), delay);
        auto& service = SunriseSunsetService::shared();
        ASSERT_NE(service.updateTimer(), nullptr);
        EXPECT_TRUE(service.updateTimer()->isSingleShot());
        EXPECT_TRUE(service.updateTimer()->isActive());
        // The single-shot timer is armed with the shorter of the delay and the wall-clock check
        // interval, so the wall clock is looked at again even when midnight is far off.
        EXPECT_EQ(service.updateTimer()->interval(),
                  std::min<qint64>(delay, SunriseSunsetService::kWallClockCheckMs));
    }
}

TEST_F(SunriseSunsetServiceTest, TheRefreshTimerReallyFiresAndIsArmedAgain) {
    setLocal(QDate(2026, 2, 28), QTime(12, 0), 3600);
    auto& service = SunriseSunsetService::shared();
    platform.location->deliver({{48.85, 2.35}});
    drainEvents();
    EXPECT_EQ(local(*service.sunrise()).date(), QDate(2026, 2, 28));
    platform.clock->advance(86'400);
    // The fake clock already shows the next day. Restarting the real timer at 5 ms makes it fire
    // soon, and runUntil waits for the recomputed sunrise on 1 March.
    service.updateTimer()->start(5);
    EXPECT_TRUE(runUntil([&] { return local(*service.sunrise()).date() == QDate(2026, 3, 1); }));
    EXPECT_TRUE(service.updateTimer()->isActive());
    // After firing, the timer is armed again with the wall-clock check interval.
    EXPECT_EQ(service.updateTimer()->interval(), SunriseSunsetService::kWallClockCheckMs);
    EXPECT_EQ(platform.location->locationRequests, 0);  // the known location is reused
}

// Five one-minute steps from 23:59 UTC cross midnight with no fix known. Only one location request
// is made across them, and currentSunTimes stays empty.
TEST_F(SunriseSunsetServiceTest, ANewDayWithoutALocationAsksForOneOnceWhenAuthorised) {
    setLocal(QDate(2026, 2, 28), QTime(23, 59), 0);
    auto& service = SunriseSunsetService::shared();
    platform.location->changeAuthorization(Status::authorizedAlways);
    drainEvents();
    // Discards the request made by the authorization callback itself.
    platform.location->locationRequests = 0;
    for (int minute = 0; minute < 5; ++minute) {
        platform.clock->advance(60);
        service.runScheduledUpdate();
    }
    EXPECT_EQ(platform.location->locationRequests, 1);
    EXPECT_FALSE(service.currentSunTimes());
}

// Night shift follows the sun times of the current local date whatever the
// clock did: a day of 25 hours, a midnight that does not exist, a suspend the
// monotonic timers do not see, a clock set by hand or a new time zone.
struct StaleCase {
    const char* name;
    const char* zone;
    QDate launchDate;
    QTime launchTime;
    // When absent, the location fails and the time-zone guess is used.
    std::optional<Location::Fix> fix;  // absent: the time-zone guess
    // One disturbance at this local time on the launch date.
    std::optional<QTime> eventAt;
    // The wall clock moves by this amount while the monotonic timers do not, as after a suspend.
    double suspendSeconds = 0;
    // A hand-set clock change, added to the wall clock alongside any suspend.
    double clockJumpSeconds = 0;
    // When set, the clock switches to this zone at the disturbance.
    const char* newZone = nullptr;
    // Probes start on this local date and run for probeDays days.
    QDate firstProbeDay;
    int probeDays = 3;
};

// kBerlin matches the Berlin entry given to zoneCoordinates, so the fix and the zone guess agree.
const Location::Fix kBerlin{52.52, 13.40};
const Location::Fix kSantiago{-33.45, -70.67};
const Location::Fix kHavana{23.13, -82.38};

// clang-format off
const StaleCase kStaleCases[] = {
    {"Berlin across the autumn change", "Europe/Berlin", {2026, 10, 23}, {12, 0}, kBerlin,
     {}, 0, 0, nullptr, {2026, 10, 24}, 4},
    {"Berlin across the spring change", "Europe/Berlin", {2026, 3, 27}, {12, 0}, kBerlin,
     {}, 0, 0, nullptr, {2026, 3, 28}, 3},
    {"Berlin asleep over two nights", "Europe/Berlin", {2026, 10, 20}, {20, 0}, kBerlin,
     QTime(23, 30), 34 * 3600.0, 0, nullptr, {2026, 10, 22}, 3},
    {"Santiago, midnight skipped", "America/Santiago", {2026, 9, 5}, {20, 0}, kSantiago,
     {}, 0, 0, nullptr, {2026, 9, 6}, 3},
    {"Santiago asleep over the skipped midnight", "America/Santiago", {2026, 9, 5}, {21, 0}, kSantiago,
     QTime(23, 0), 10 * 3600.0, 0, nullptr, {2026, 9, 6}, 2},
    {"Havana, midnight skipped", "America/Havana", {2026, 3, 7}, {20, 0}, kHavana,
     {}, 0, 0, nullptr, {2026, 3, 8}, 3},
    {"clock set forward a week", "Europe/Berlin", {2026, 6, 10}, {12, 0}, kBerlin,
     QTime(13, 0), 0, 7 * 86'400.0 + 3 * 3600.0, nullptr, {2026, 6, 17}, 2},
    {"clock set back two days", "Europe/Berlin", {2026, 6, 10}, {12, 0}, kBerlin,
     QTime(13, 0), 0, -2 * 86'400.0, nullptr, {2026, 6, 8}, 3},
    {"time zone changed, with the zone's guess", "Europe/Berlin", {2026, 6, 10}, {12, 0}, {},
     QTime(14, 0), 0, 0, "America/New_York", {2026, 6, 10}, 3},
};
// clang-format on

class StaleSunTimes : public SunriseSunsetServiceTest, public ::testing::WithParamInterface<StaleCase> {
protected:
    // Runs `seconds` of awake time: the wall clock and the monotonic timers move together.
    void awake(double seconds) {
        auto& service = SunriseSunsetService::shared();
        for (;;) {
            // Due time in monotonic seconds is the arm time plus the timer's interval.
            const double due = m_armedAt + service.updateTimer()->interval() / 1000.0;
            ASSERT_TRUE(service.updateTimer()->isActive());
            // A timer due after the awake window ends does not fire; only the remaining time is
            // added below.
            if (due > m_monotonic + seconds) break;
            // Advances both clocks to the due time, runs the scheduled update, and treats the
            // timer as re-armed at that moment.
            const double step = due - m_monotonic;
            platform.clock->advance(step);
            m_monotonic += step;
            seconds -= step;
            service.runScheduledUpdate();
            m_armedAt = m_monotonic;
        }
        // The rest of the window passes with no timer firing.
        platform.clock->advance(seconds);
        m_monotonic += seconds;
    }
    // Date differences are used as seconds here, so this runs the awake time up to the given wall
    // instant.
    void awakeUntil(const QDateTime& wall) { awake(date::fromDateTime(wall) - platform.clock->now()); }

    // Seconds of timer-visible time. Both values start at 0, treating the timer as armed at
    // launch.
    double m_monotonic = 0;
    double m_armedAt = 0;
};

TEST_P(StaleSunTimes, TheTimesInUseAreAlwaysTodays) {
    const StaleCase& k = GetParam();
    QTimeZone zone(k.zone);
    ASSERT_TRUE(zone.isValid());
    // Gives the fallback coordinates for both zones, so the zone-change case moves to New York.
    platform.location->zoneCoordinates = {{"Europe/Berlin", kBerlin}, {"America/New_York", {40.71, -74.01}}};
    platform.clock->setTimeZone(zone);
    platform.clock->set(QDateTime(k.launchDate, k.launchTime, zone));
    NightShiftSchedule schedule = NightShiftSchedule::defaultSchedule();
    schedule.mode = NightShiftSchedule::ScheduleMode::sunsetToSunrise;
    // The stored schedule uses sunset-to-sunrise mode.
    SettingsManager::shared().saveNightShiftSchedule(schedule);
    auto& controller = ColorTemperatureController::shared();
    // No duration switches at once; stored, it would read as the slider's shortest.
    schedule.transitionDuration = 0;
    controller.setSchedule(schedule);
    auto& service = SunriseSunsetService::shared();
    testing::internal::CaptureStdout();
    // Either a real fix or a failure that leads to the zone's guess.
    if (k.fix)
        platform.location->deliver({*k.fix});
    else
        platform.location->fail(QStringLiteral("Location service not available"));
    drainEvents();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(service.sunset());

    double settledAfter = 0;  // wall instant from which the published times must be today's
    if (k.eventAt) {
        // Runs awake up to the event. The suspend and the clock jump then move only the wall
        // clock, so the timers do not see them.
        awakeUntil(QDateTime(k.launchDate, *k.eventAt, zone));
        platform.clock->advance(k.suspendSeconds + k.clockJumpSeconds);
        if (k.newZone) {
            zone = QTimeZone(k.newZone);
            platform.clock->setTimeZone(zone);
        }
        // Published times may stay stale for up to one wall-clock check after the disturbance, so
        // they are compared only after this instant.
        settledAfter = platform.clock->now() + SunriseSunsetService::kWallClockCheckMs / 1000.0;
    }

    for (int day = 0; day < k.probeDays; ++day) {
        for (const QTime at : {QTime(9, 0), QTime(13, 0), QTime(22, 59)}) {
            const QDateTime probe(k.firstProbeDay.addDays(day), at, zone);
            // Skips probes the clock has already passed. For example, after the week-long jump
            // lands at 16:00, the 09:00 and 13:00 probes on that day are skipped.
            if (date::fromDateTime(probe) < platform.clock->now()) continue;
            SCOPED_TRACE(probe.toString(Qt::ISODate).toStdString());
            awakeUntil(probe);
            const Date now = platform.clock->now();
            const Location::Fix where = *service.lastLocation();
            const auto fresh = [&](bool rising) {
                return service.calculateSunTime(now, rising, where.latitude, where.longitude);
            };
            if (now >= settledAfter) {
                EXPECT_EQ(service.sunrise(), fresh(true)) << "published sunrise";
                EXPECT_EQ(service.sunset(), fresh(false)) << "published sunset";
            }
            // Unlike the published times, currentSunTimes must give today's times at every probe,
            // even right after a disturbance.
            const auto times = service.currentSunTimes();
            ASSERT_TRUE(times);
            ASSERT_TRUE(times->sunrise && times->sunset);
            EXPECT_EQ(local(*times->sunrise).date(), probe.date());
            EXPECT_EQ(local(*times->sunset).date(), probe.date());
            EXPECT_EQ(times->sunset, fresh(false));
            await(controller.checkSchedule());
            // The controller must be on only at the 22:59 probe, between sunset and the next
            // sunrise.
            EXPECT_EQ(controller.isEnabled(), at == QTime(22, 59));
        }
    }
    if (k.newZone) {
        // After the zone change, the fallback uses New York's coordinates from zoneCoordinates.
        EXPECT_NEAR(service.lastLocation()->longitude, -74.01, 1e-9);
    }
}

// Builds test names from the case names. Each run of letters and digits is kept, with its first
// character upper-cased, and all other characters are dropped. So "Santiago, midnight skipped"
// becomes "SantiagoMidnightSkipped", a name made of letters and digits only, as gtest requires.
INSTANTIATE_TEST_SUITE_P(SunriseSunsetServiceTest, StaleSunTimes, ::testing::ValuesIn(kStaleCases),
                         [](const auto& info) {
                             std::string out;
                             bool upper = true;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // Each character is cast to unsigned char before the ctype calls,
                                 // so characters with the high bit set are not passed as negative
                                 // values.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     out += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
                                     upper = false;
                                 } else {
                                     upper = true;
                                 }
                             }
                             return out;
                         });

}  // namespace
