#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include "fakes/FakePlatform.h"
#include "model/NightShiftSchedule.h"
#include "nightshift/SunriseSunsetService.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

namespace {

using Status = Location::AuthorizationStatus;

class SunriseSunsetServiceTest : public ::testing::Test {
protected:
    FakePlatform platform;

    void setLocal(QDate date, QTime time, int offsetSeconds) {
        const QTimeZone zone(offsetSeconds);
        platform.clock->setTimeZone(zone);
        platform.clock->set(QDateTime(date, time, zone));
    }

    QDateTime local(Date d) const { return platform.clock->dateTime(d); }

    static Date utc(int y, int mo, int d, int h, int mi) {
        return date::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()));
    }
};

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

TEST_F(SunriseSunsetServiceTest, AlmanacExampleLandsOnTheLocalDate) {
    setLocal(QDate(1990, 6, 25), QTime(12, 0), -4 * 3600);
    auto& service = SunriseSunsetService::shared();
    const Date d = platform.clock->now();
    EXPECT_EQ(service.calculateSunTime(d, true, 40.9, -74.3), utc(1990, 6, 25, 9, 26));
    // UT 00:33 belongs to the evening of the 25th local time, i.e. the 26th in UTC.
    EXPECT_EQ(service.calculateSunTime(d, false, 40.9, -74.3), utc(1990, 6, 26, 0, 33));
}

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
    for (const SunCase& k : kSunCases) {
        SCOPED_TRACE(k.name);
        FakePlatform fresh;
        const QTimeZone zone(k.offsetHours * 3600);
        fresh.clock->setTimeZone(zone);
        fresh.clock->set(QDateTime(k.date, k.clock, zone));
        auto& service = SunriseSunsetService::shared();
        service.calculateSunTimes({k.latitude, k.longitude});

        for (const auto& [computed, expected] :
             {std::pair{service.sunrise(), k.sunrise}, {service.sunset(), k.sunset}}) {
            ASSERT_EQ(computed.has_value(), expected.has_value());
            if (!expected) continue;
            const QDateTime at = fresh.clock->dateTime(*computed);
            EXPECT_EQ(at.date(), k.date);
            EXPECT_EQ(at.time(), *expected);
        }
        if (!k.sunrise) continue;
        // With both on the same date the schedule is on in the evening and early
        // morning of that day and off at noon.
        NightShiftSchedule s = NightShiftSchedule::defaultSchedule();
        s.mode = NightShiftSchedule::ScheduleMode::sunsetToSunrise;
        const auto at = [&](int h) { return date::fromDateTime(QDateTime(k.date, QTime(h, 0), zone)); };
        EXPECT_TRUE(s.isActive(at(22), service.sunrise(), service.sunset(), zone));
        EXPECT_TRUE(s.isActive(at(3), service.sunrise(), service.sunset(), zone));
        EXPECT_FALSE(s.isActive(at(12), service.sunrise(), service.sunset(), zone));
    }
}

struct FallbackCase {
    int offsetSeconds;
    double longitude;
};

TEST_F(SunriseSunsetServiceTest, FallbackLongitudeFollowsTheUtcOffset) {
    const FallbackCase cases[] = {
        {7200, 30.0}, {-5 * 3600, -75.0}, {19800, 82.5}, {0, 0.0}, {14 * 3600, 210.0}};
    for (const auto& [offset, longitude] : cases) {
        SCOPED_TRACE(offset);
        platform.clock->setTimeZone(QTimeZone(offset));
        const Location::Fix fix = SunriseSunsetService::fallbackLocation(*platform.clock);
        EXPECT_EQ(fix.latitude, 40.0);
        EXPECT_EQ(fix.longitude, longitude);
    }
}

TEST_F(SunriseSunsetServiceTest, FallbackUsesTheOffsetInForceNow) {
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) GTEST_SKIP() << "no time-zone database";
    platform.clock->setTimeZone(berlin);
    platform.clock->set(QDateTime(QDate(2024, 7, 1), QTime(12, 0), berlin));
    EXPECT_EQ(SunriseSunsetService::fallbackLocation(*platform.clock).longitude, 30.0);
    platform.clock->set(QDateTime(QDate(2024, 1, 1), QTime(12, 0), berlin));
    EXPECT_EQ(SunriseSunsetService::fallbackLocation(*platform.clock).longitude, 15.0);
}

TEST_F(SunriseSunsetServiceTest, ALocationErrorIsPrintedAndReplacedByTheTimeZoneGuess) {
    setLocal(QDate(2024, 5, 1), QTime(10, 0), 2 * 3600);
    auto& service = SunriseSunsetService::shared();
    testing::internal::CaptureStdout();
    platform.location->fail(QStringLiteral("The operation couldn't be completed."));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Location manager error: The operation couldn't be completed.\n");
    EXPECT_FALSE(service.lastLocation());  // the work is queued on the main loop
    drainEvents();
    ASSERT_TRUE(service.lastLocation());
    EXPECT_EQ(service.lastLocation()->latitude, 40.0);
    EXPECT_EQ(service.lastLocation()->longitude, 30.0);
    const Date now = platform.clock->now();
    EXPECT_EQ(service.sunrise(), service.calculateSunTime(now, true, 40.0, 30.0));
    EXPECT_EQ(service.sunset(), service.calculateSunTime(now, false, 40.0, 30.0));
    EXPECT_TRUE(service.sunrise().has_value());

    // A later fix replaces the guess.
    platform.location->deliver({{51.5, -0.1}});
    drainEvents();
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

struct AuthorizationCase {
    Status status;
    bool locationKnown;
    int requestsFromCallback;
    int requestsFromUpdate;
};

TEST_F(SunriseSunsetServiceTest, OnlyStatusThreeRequestsALocation) {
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
        if (k.locationKnown) {
            fresh.location->deliver({{40, 10}});
            drainEvents();
        }
        fresh.location->changeAuthorization(k.status);
        EXPECT_EQ(service.locationStatus(), Status::notDetermined);  // queued
        drainEvents();
        EXPECT_EQ(service.locationStatus(), k.status);
        EXPECT_EQ(fresh.location->locationRequests, k.requestsFromCallback);

        fresh.location->locationRequests = 0;
        service.updateSunTimes();
        EXPECT_EQ(fresh.location->locationRequests, k.requestsFromUpdate);
        EXPECT_EQ(service.sunrise().has_value(), k.locationKnown);
    }
}

struct DelayCase {
    QTime launch;
    qint64 delayMs;
};

TEST_F(SunriseSunsetServiceTest, TheFirstRefreshComesAtOneMinutePastMidnightOfTheNextDate) {
    const DelayCase cases[] = {
        {QTime(23, 59), 120'000},        {QTime(23, 59, 59, 500), 60'500}, {QTime(12, 0), 43'260'000},
        {QTime(0, 0), 86'460'000},       {QTime(0, 0, 30), 86'430'000},    {QTime(0, 1), 86'400'000},
        {QTime(0, 1, 0, 1), 86'399'999},
    };
    for (const int offset : {-4 * 3600, 3600, 9 * 3600}) {
        for (const auto& [launch, delay] : cases) {
            SCOPED_TRACE(launch.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString() + " at " +
                         std::to_string(offset));
            FakePlatform fresh;
            fresh.clock->setTimeZone(QTimeZone(offset));
            fresh.clock->set(QDateTime(QDate(2024, 2, 28), launch, QTimeZone(offset)));
            EXPECT_EQ(SunriseSunsetService::delayUntilNextDailyUpdate(*fresh.clock), delay);
            auto& service = SunriseSunsetService::shared();
            ASSERT_NE(service.firstUpdateTimer(), nullptr);
            EXPECT_TRUE(service.firstUpdateTimer()->isSingleShot());
            EXPECT_TRUE(service.firstUpdateTimer()->isActive());
            EXPECT_EQ(service.firstUpdateTimer()->interval(), delay);
            EXPECT_EQ(service.updateTimer(), nullptr);
        }
    }
}

TEST_F(SunriseSunsetServiceTest, ALaunchAt2359RefreshesAt0001AndThenDaily) {
    setLocal(QDate(2024, 2, 28), QTime(23, 59), 3600);
    auto& service = SunriseSunsetService::shared();
    platform.location->deliver({{48.85, 2.35}});
    drainEvents();
    const Date firstSunrise = *service.sunrise();
    EXPECT_EQ(local(firstSunrise).date(), QDate(2024, 2, 28));

    platform.clock->advance(120);
    service.runFirstDailyUpdate();
    ASSERT_TRUE(service.sunrise());
    EXPECT_EQ(local(*service.sunrise()).date(), QDate(2024, 2, 29));
    ASSERT_NE(service.updateTimer(), nullptr);
    EXPECT_FALSE(service.updateTimer()->isSingleShot());
    EXPECT_TRUE(service.updateTimer()->isActive());
    EXPECT_EQ(service.updateTimer()->interval(), 86'400'000);
    EXPECT_EQ(service.firstUpdateTimer(), nullptr);
    EXPECT_EQ(platform.location->locationRequests, 0);  // the known location is reused

    // Each daily fire recomputes for the then current day.
    platform.clock->advance(86'400);
    service.updateTimer()->setInterval(5);
    EXPECT_TRUE(runUntil([&] { return local(*service.sunrise()).date() == QDate(2024, 3, 1); }));
}

TEST_F(SunriseSunsetServiceTest, AFirstRefreshMoreThanADayAwayIsNotCutShort) {
    struct Case {
        QDateTime launch;
        qint64 delayMs;
    };
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // 27 October 2024 has 25 hours in Berlin, 31 March 2024 has 23.
    const Case cases[] = {
        {QDateTime(QDate(2024, 10, 27), QTime(0, 5), berlin), 89'760'000},
        {QDateTime(QDate(2024, 10, 27), QTime(0, 0, 30), berlin), 90'030'000},
        {QDateTime(QDate(2024, 3, 31), QTime(0, 5), berlin), 82'560'000},
    };
    for (const auto& [launch, delay] : cases) {
        SCOPED_TRACE(launch.toString(Qt::ISODate).toStdString());
        FakePlatform fresh;
        fresh.clock->setTimeZone(berlin);
        fresh.clock->set(launch);
        EXPECT_EQ(SunriseSunsetService::delayUntilNextDailyUpdate(*fresh.clock), delay);
        EXPECT_EQ(SunriseSunsetService::shared().firstUpdateTimer()->interval(), delay);
    }
}

TEST_F(SunriseSunsetServiceTest, TheFirstRefreshTimerReallyFires) {
    setLocal(QDate(2024, 2, 28), QTime(23, 59, 59, 970), 0);
    auto& service = SunriseSunsetService::shared();
    EXPECT_EQ(service.firstUpdateTimer()->interval(), 60'030);
    service.firstUpdateTimer()->setInterval(30);
    EXPECT_TRUE(runUntil([&] { return service.updateTimer() != nullptr; }));
}

}  // namespace
