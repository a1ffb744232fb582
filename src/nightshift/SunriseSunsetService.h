#pragma once

#include <QByteArray>
#include <QDate>
#include <QObject>

#include <optional>
#include <vector>

#include "core/Date.h"
#include "platform/Location.h"

class QTimer;

namespace dovra {

class Clock;

// Today's sunrise and sunset for the machine's approximate location: one fix
// from the location port (or a guess from the time zone when it fails) and the
// Almanac for Computers sun algorithm. The times held are always those of the
// clock's current local date: a read through currentSunTimes() recomputes them
// when the date, zone or UTC offset moved on, and a wall-clock check at least
// once a minute (and at the start of each day) keeps the published ones fresh
// across suspends and clock or time-zone changes.
class SunriseSunsetService : public QObject, public Location::Delegate {
    Q_OBJECT
public:
    using AuthorizationStatus = Location::AuthorizationStatus;

    struct SunTimes {
        std::optional<Date> sunrise;  // absent when the sun does not rise that day
        std::optional<Date> sunset;
    };

    SunriseSunsetService();
    ~SunriseSunsetService() override;

    static SunriseSunsetService& shared();

    // Kilometre accuracy is plenty for sun times.
    static constexpr double kDesiredAccuracy = 1000.0;
    // A monotonic timer does not run during a suspend and does not see clock or
    // zone changes; a wake-up this often bounds how long the published times lag.
    static constexpr int kWallClockCheckMs = 60'000;

    std::optional<Date> sunrise() const { return m_sunrise; }
    std::optional<Date> sunset() const { return m_sunset; }
    AuthorizationStatus locationStatus() const { return m_locationStatus; }
    std::optional<Location::Fix> lastLocation() const { return m_lastLocation; }
    Location& locationManager() { return *m_locationManager; }

    // Which sun times hold now: those of the clock's current local date,
    // recomputed first when the ones held are of another date, zone or offset.
    // Absent while no location (fix or fall-back) is known.
    std::optional<SunTimes> currentSunTimes();

    void didChangeAuthorization(Location& location) override;
    void didUpdateLocations(Location& location, const std::vector<Location::Fix>& fixes) override;
    void didFailWithError(Location& location, const QString& description) override;

    // Asks for a location unless one is known: authorisation first (its answer
    // asks for a fix), or a fix at once when already authorised. A fix or, after
    // an error, the time-zone guess then computes the times.
    void requestLocationIfNeeded();

    void scheduleDailyUpdate();
    void updateSunTimes();
    void calculateSunTimes(const Location::Fix& location);
    // The rising or setting instant on d's local calendar date; absent when the
    // sun does not rise or set that day.
    std::optional<Date> calculateSunTime(Date d, bool isSunrise, double latitude, double longitude) const;

    // The coordinates the time-zone database gives for the clock's zone;
    // without an entry, latitude 40 and the longitude of the current UTC offset.
    static Location::Fix fallbackLocation(const Clock& clock, Location& location);
    // Milliseconds from the clock's now to the first instant of the next local
    // date (01:00 where the day starts with a clock change at midnight); absent
    // when the calendar has no such instant.
    static std::optional<qint64> delayUntilNextDay(const Clock& clock);

    // The single-shot refresh timer, always armed.
    QTimer* updateTimer() const { return m_updateTimer; }
    // What a fire of the timer runs: the daily update on a new local date, else
    // a refresh of stale times; then the timer is armed again.
    void runScheduledUpdate();

signals:
    void sunriseChanged();
    void sunsetChanged();
    // The times were computed: the first time, or with a different result.
    void sunTimesChanged();
    void locationStatusChanged();

private:
    // What the computed times depend on besides the location.
    struct Day {
        QDate date;
        QByteArray zoneId;
        int offsetFromUtc = 0;
        bool operator==(const Day&) const = default;
    };
    static Day currentDay(const Clock& clock);
    void useFallbackLocation();
    bool setSunrise(std::optional<Date> value);
    bool setSunset(std::optional<Date> value);

    std::optional<Date> m_sunrise;
    std::optional<Date> m_sunset;
    AuthorizationStatus m_locationStatus = AuthorizationStatus::notDetermined;
    Location* m_locationManager;
    std::optional<Location::Fix> m_lastLocation;
    bool m_locationIsFallback = false;
    std::optional<Day> m_computedFor;
    QDate m_lastDailyUpdate;
    QTimer* m_updateTimer = nullptr;
};

}  // namespace dovra
