#include "nightshift/SunriseSunsetService.h"

#include <QDateTime>
#include <QMetaObject>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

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
            calculateSunTimes(fix);
        },
        Qt::QueuedConnection);
}

void SunriseSunsetService::didFailWithError(Location&, const QString& description) {
    logLine(QStringLiteral("Location manager error: ") + description);
    QMetaObject::invokeMethod(
        this,
        [this] {
            const Location::Fix fallback = fallbackLocation(AppContext::current().clock());
            m_lastLocation = fallback;
            calculateSunTimes(fallback);
        },
        Qt::QueuedConnection);
}

Location::Fix SunriseSunsetService::fallbackLocation(const Clock& clock) {
    const int offsetSeconds = clock.timeZone().offsetFromUtc(clock.nowDateTime());
    return {40.0, double(offsetSeconds) / 3600.0 * 15.0};
}

void SunriseSunsetService::updateSunTimes() {
    if (m_lastLocation) {
        calculateSunTimes(*m_lastLocation);
    } else if (m_locationStatus == AuthorizationStatus::authorizedAlways) {
        m_locationManager->requestLocation();
    }
}

void SunriseSunsetService::calculateSunTimes(const Location::Fix& location) {
    const Date now = AppContext::current().clock().now();
    setSunrise(calculateSunTime(now, true, location.latitude, location.longitude));
    setSunset(calculateSunTime(now, false, location.latitude, location.longitude));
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

std::optional<qint64> SunriseSunsetService::delayUntilNextDailyUpdate(const Clock& clock) {
    const QDateTime todayAtOneMinutePast(clock.nowDateTime().date(), QTime(0, 1), clock.timeZone());
    if (!todayAtOneMinutePast.isValid()) return std::nullopt;
    // Always tomorrow's 00:01, also for a launch in the minute before today's.
    const QDateTime tomorrowAtOneMinutePast = todayAtOneMinutePast.addDays(1);
    if (!tomorrowAtOneMinutePast.isValid()) return std::nullopt;
    // Both instants are whole milliseconds apart but carry double rounding noise.
    return qint64(std::llround((date::fromDateTime(tomorrowAtOneMinutePast) - clock.now()) * 1000.0));
}

void SunriseSunsetService::scheduleDailyUpdate() {
    delete m_updateTimer;
    m_updateTimer = nullptr;
    delete m_firstUpdateTimer;
    m_firstUpdateTimer = nullptr;

    const auto delay = delayUntilNextDailyUpdate(AppContext::current().clock());
    if (!delay) return;
    // A child timer dies with the service, which is the weak hold the refresh needs.
    m_firstUpdateTimer = new QTimer(this);
    m_firstUpdateTimer->setSingleShot(true);
    // A coarse timer could fire before 00:01 and recompute yesterday's times.
    m_firstUpdateTimer->setTimerType(Qt::PreciseTimer);
    // Up to a day and an hour away (a launch just after midnight, a day that gains an hour).
    m_firstUpdateTimer->setInterval(int(std::clamp<qint64>(*delay, 0, std::numeric_limits<int>::max())));
    connect(m_firstUpdateTimer, &QTimer::timeout, this, &SunriseSunsetService::runFirstDailyUpdate);
    m_firstUpdateTimer->start();
}

void SunriseSunsetService::runFirstDailyUpdate() {
    if (m_firstUpdateTimer) {
        m_firstUpdateTimer->stop();
        m_firstUpdateTimer->deleteLater();
        m_firstUpdateTimer = nullptr;
    }
    updateSunTimes();
    delete m_updateTimer;
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(kDailyUpdateIntervalMs);
    connect(m_updateTimer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(this, &SunriseSunsetService::updateSunTimes, Qt::QueuedConnection);
    });
    m_updateTimer->start();
}

void SunriseSunsetService::setSunrise(std::optional<Date> value) {
    if (m_sunrise == value) return;
    m_sunrise = value;
    emit sunriseChanged();
}

void SunriseSunsetService::setSunset(std::optional<Date> value) {
    if (m_sunset == value) return;
    m_sunset = value;
    emit sunsetChanged();
}

}  // namespace dovra
