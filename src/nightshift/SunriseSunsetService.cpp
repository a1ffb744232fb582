#include "nightshift/SunriseSunsetService.h"

#include <QDateTime>
#include <QMetaObject>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Log.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kCosZenith = -0.01453808050249674;  // cos(90.833 degrees)

double rad(double degrees) { return degrees * kPi / 180.0; }
double deg(double radians) { return radians * 180.0 / kPi; }

double wrap(double value, double period) {
    double r = std::fmod(value, period);
    if (r < 0) r += period;
    return r;
}

}  // namespace

SunriseSunsetService::SunriseSunsetService()
    : m_locationManager(AppContext::current().platform().location.get()) {
    m_locationManager->setDelegate(this);
    m_locationManager->setDesiredAccuracy(kDesiredAccuracy);
    m_lastDailyUpdate = AppContext::current().clock().nowDateTime().date();
    scheduleDailyUpdate();
}

SunriseSunsetService::~SunriseSunsetService() {
    // The port outlives the service; it must not call back into a dead delegate.
    m_locationManager->setDelegate(nullptr);
}

SunriseSunsetService& SunriseSunsetService::shared() {
    return AppContext::current().instance<SunriseSunsetService>();
}

void SunriseSunsetService::didChangeAuthorization(Location& location) {
    QMetaObject::invokeMethod(
        this,
        [this, &location] {
            const auto status = location.authorizationStatus();
            if (m_locationStatus != status) {
                m_locationStatus = status;
                emit locationStatusChanged();
            }
            if (status == AuthorizationStatus::authorizedAlways) location.requestLocation();
        },
        Qt::QueuedConnection);
}

void SunriseSunsetService::didUpdateLocations(Location&, const std::vector<Location::Fix>& fixes) {
    if (fixes.empty()) return;
    const Location::Fix fix = fixes.back();
    QMetaObject::invokeMethod(
        this,
        [this, fix] {
            m_lastLocation = fix;
            m_locationIsFallback = false;
            calculateSunTimes(fix);
        },
        Qt::QueuedConnection);
}

void SunriseSunsetService::didFailWithError(Location&, const QString& description) {
    // Said on the same line: without it the error reads as if the schedule had stopped.
    const QByteArray zone = AppContext::current().clock().timeZone().id();
    QString error = description;
    if (error.endsWith(QLatin1Char('.'))) error.chop(1);
    logLine(QStringLiteral("Location manager error: %1; sunrise and sunset are taken from the time zone %2 "
                           "instead")
                .arg(error, QString::fromUtf8(zone)));
    QMetaObject::invokeMethod(
        this,
        [this] {
            useFallbackLocation();
            calculateSunTimes(*m_lastLocation);
        },
        Qt::QueuedConnection);
}

Location::Fix SunriseSunsetService::fallbackLocation(const Clock& clock, Location& location) {
    const QTimeZone zone = clock.timeZone();
    if (const auto coordinates = location.timeZoneCoordinates(zone.id())) return *coordinates;
    const int offsetSeconds = zone.offsetFromUtc(clock.nowDateTime());
    return {40.0, double(offsetSeconds) / 3600.0 * 15.0};
}

// The guess follows the zone: after a zone change it is the new zone's.
void SunriseSunsetService::useFallbackLocation() {
    m_lastLocation = fallbackLocation(AppContext::current().clock(), *m_locationManager);
    m_locationIsFallback = true;
}

SunriseSunsetService::Day SunriseSunsetService::currentDay(const Clock& clock) {
    const QDateTime now = clock.nowDateTime();
    return {now.date(), clock.timeZone().id(), now.isValid() ? now.offsetFromUtc() : 0};
}

std::optional<SunriseSunsetService::SunTimes> SunriseSunsetService::currentSunTimes() {
    if (m_lastLocation && m_computedFor != currentDay(AppContext::current().clock())) {
        if (m_locationIsFallback) useFallbackLocation();
        calculateSunTimes(*m_lastLocation);
    }
    if (!m_computedFor) return std::nullopt;
    return SunTimes{m_sunrise, m_sunset};
}

void SunriseSunsetService::requestLocationIfNeeded() {
    if (m_lastLocation) return;
    if (m_locationStatus == AuthorizationStatus::authorizedAlways)
        m_locationManager->requestLocation();
    else
        m_locationManager->requestWhenInUseAuthorization();
}

void SunriseSunsetService::updateSunTimes() {
    if (m_lastLocation) {
        if (m_locationIsFallback) useFallbackLocation();
        calculateSunTimes(*m_lastLocation);
    } else if (m_locationStatus == AuthorizationStatus::authorizedAlways) {
        m_locationManager->requestLocation();
    }
}

void SunriseSunsetService::calculateSunTimes(const Location::Fix& location) {
    const Clock& clock = AppContext::current().clock();
    const Date now = clock.now();
    const bool first = !m_computedFor;
    m_computedFor = currentDay(clock);
    const bool sunriseChanged =
        setSunrise(calculateSunTime(now, true, location.latitude, location.longitude));
    const bool sunsetChanged = setSunset(calculateSunTime(now, false, location.latitude, location.longitude));
    if (first || sunriseChanged || sunsetChanged) emit sunTimesChanged();
}

std::optional<Date> SunriseSunsetService::calculateSunTime(Date d, bool isSunrise, double latitude,
                                                           double longitude) const {
    const QTimeZone zone = AppContext::current().clock().timeZone();
    const QDate localDate = date::toDateTime(d, zone).date();
    if (!localDate.isValid()) return std::nullopt;

    const double n = localDate.dayOfYear();
    const double lngHour = longitude / 15.0;
    const double t = n + ((isSunrise ? 6.0 : 18.0) - lngHour) / 24.0;
    const double m = 0.9856 * t - 3.289;
    const double l = wrap(m + 1.916 * std::sin(rad(m)) + 0.020 * std::sin(rad(2 * m)) + 282.634, 360.0);

    const double sinDec = 0.39782 * std::sin(rad(l));
    const double cosDec = std::cos(std::asin(sinDec));
    const double cosH = (kCosZenith - sinDec * std::sin(rad(latitude))) / (cosDec * std::cos(rad(latitude)));
    // Polar day (cosH < -1) or night (cosH > 1); NaN at a pole likewise has no answer.
    if (!(std::fabs(cosH) <= 1.0)) return std::nullopt;

    double ra = wrap(deg(std::atan(0.91764 * std::tan(rad(l)))), 360.0);
    ra += std::floor(l / 90.0) * 90.0 - std::floor(ra / 90.0) * 90.0;

    double h = deg(std::acos(cosH));
    if (isSunrise) h = 360.0 - h;
    const double localMeanTime = h / 15.0 + ra / 15.0 - 0.06571 * t - 6.622;
    const double ut = wrap(localMeanTime - lngHour, 24.0);

    const qint64 hour = qint64(ut);
    const qint64 minute = qint64((ut - std::floor(ut)) * 60.0);
    const QDateTime utcMidnight(localDate, QTime(0, 0), QTimeZone::utc());
    if (!utcMidnight.isValid()) return std::nullopt;
    const QDateTime onLocalDate = utcMidnight.addSecs(hour * 3600 + minute * 60);

    // The UT time of day on d's local date can fall on the neighbouring local
    // day (sunsets west of about UTC-3, sunrises east of about UTC+8); move it by
    // whole days until it lies on d's own local date.
    for (const qint64 days : {0, 1, -1}) {
        const QDateTime candidate = onLocalDate.addSecs(days * 86'400);
        if (candidate.toTimeZone(zone).date() == localDate) return date::fromDateTime(candidate);
    }
    return date::fromDateTime(onLocalDate);
}

std::optional<qint64> SunriseSunsetService::delayUntilNextDay(const Clock& clock) {
    const QDateTime now = clock.nowDateTime();
    if (!now.isValid()) return std::nullopt;
    const QDate nextDate = now.date().addDays(1);
    // startOfDay, unlike a clock time, exists on a day whose midnight is skipped.
    QDateTime next = nextDate.startOfDay(clock.timeZone());
    if (!next.isValid()) return std::nullopt;
    // Where the clock goes back over midnight Qt picks the second midnight; the day began at the first.
    const QDateTime justBefore = next.addMSecs(-1);
    if (justBefore.date() == nextDate) {
        const QDateTime first(nextDate, QTime(0, 0), QTimeZone(justBefore.offsetFromUtc()));
        if (first.isValid() && first < next) next = first;
    }
    // Both instants are whole milliseconds apart but carry double rounding noise.
    return std::max<qint64>(0, std::llround((date::fromDateTime(next) - clock.now()) * 1000.0));
}

void SunriseSunsetService::scheduleDailyUpdate() {
    if (!m_updateTimer) {
        // A child timer dies with the service, which is the weak hold the refresh needs.
        m_updateTimer = new QTimer(this);
        m_updateTimer->setSingleShot(true);
        // A coarse timer could fire before midnight and find the old date.
        m_updateTimer->setTimerType(Qt::PreciseTimer);
        connect(m_updateTimer, &QTimer::timeout, this, &SunriseSunsetService::runScheduledUpdate);
    }
    const qint64 delay = std::min<qint64>(
        delayUntilNextDay(AppContext::current().clock()).value_or(kWallClockCheckMs), kWallClockCheckMs);
    m_updateTimer->start(int(delay));
}

void SunriseSunsetService::runScheduledUpdate() {
    const QDate today = AppContext::current().clock().nowDateTime().date();
    if (today != m_lastDailyUpdate) {
        m_lastDailyUpdate = today;
        updateSunTimes();
    } else {
        // Same date, but the zone or offset may have changed.
        currentSunTimes();
    }
    scheduleDailyUpdate();
}

bool SunriseSunsetService::setSunrise(std::optional<Date> value) {
    if (m_sunrise == value) return false;
    m_sunrise = value;
    emit sunriseChanged();
    return true;
}

bool SunriseSunsetService::setSunset(std::optional<Date> value) {
    if (m_sunset == value) return false;
    m_sunset = value;
    emit sunsetChanged();
    return true;
}

}  // namespace dovra
