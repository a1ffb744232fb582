#pragma once

#include <QObject>

#include <optional>
#include <vector>

#include "core/Date.h"
#include "platform/Location.h"

class QTimer;

namespace dovra {

class Clock;

// Today's sunrise and sunset for the machine's approximate location: one fix
// from the location port (or a guess from the time zone when it fails), the
// Almanac for Computers sun algorithm, and a refresh every day after 00:01.
class SunriseSunsetService : public QObject, public Location::Delegate {
    Q_OBJECT
public:
    using AuthorizationStatus = Location::AuthorizationStatus;

    SunriseSunsetService();
    ~SunriseSunsetService() override;

    static SunriseSunsetService& shared();

    // Kilometre accuracy is plenty for sun times.
    static constexpr double kDesiredAccuracy = 1000.0;
    static constexpr int kDailyUpdateIntervalMs = 86'400'000;

    std::optional<Date> sunrise() const { return m_sunrise; }
    std::optional<Date> sunset() const { return m_sunset; }
    AuthorizationStatus locationStatus() const { return m_locationStatus; }
    std::optional<Location::Fix> lastLocation() const { return m_lastLocation; }
    Location& locationManager() { return *m_locationManager; }

    void didChangeAuthorization(Location& location) override;
    void didUpdateLocations(Location& location, const std::vector<Location::Fix>& fixes) override;
    void didFailWithError(Location& location, const QString& description) override;

    void scheduleDailyUpdate();
    void updateSunTimes();
    void calculateSunTimes(const Location::Fix& location);
    // The rising or setting instant on d's local calendar date; absent when the
    // sun does not rise or set that day.
    std::optional<Date> calculateSunTime(Date d, bool isSunrise, double latitude, double longitude) const;

    // Latitude 40 and the longitude of the clock's current UTC offset.
    static Location::Fix fallbackLocation(const Clock& clock);
    // Milliseconds from the clock's now to 00:01 on the following local date;
    // absent when the calendar has no such instant.
    static std::optional<qint64> delayUntilNextDailyUpdate(const Clock& clock);

    // The pending first refresh (single shot) and, once it has run, the daily timer.
    QTimer* firstUpdateTimer() const { return m_firstUpdateTimer; }
    QTimer* updateTimer() const { return m_updateTimer; }
    // What the first refresh runs: the update, then the 86,400 s repeating timer.
    void runFirstDailyUpdate();

signals:
    void sunriseChanged();
    void sunsetChanged();
    void locationStatusChanged();

private:
    void setSunrise(std::optional<Date> value);
    void setSunset(std::optional<Date> value);

    std::optional<Date> m_sunrise;
    std::optional<Date> m_sunset;
    AuthorizationStatus m_locationStatus = AuthorizationStatus::notDetermined;
    Location* m_locationManager;
    std::optional<Location::Fix> m_lastLocation;
    QTimer* m_updateTimer = nullptr;
    QTimer* m_firstUpdateTimer = nullptr;
};

}  // namespace dovra
