#include "nightshift/ColorTemperatureController.h"

#include <QTimer>

#include <cmath>
#include <limits>
#include <vector>

#include "core/Async.h"
#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "display/GammaBrightnessService.h"
#include "nightshift/SunriseSunsetService.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {
constexpr int kScheduleIntervalMs = 60'000;
constexpr int kTransitionIntervalMs = 1'000;

Date now() { return AppContext::current().clock().now(); }

// Each operation reads the list anew and keeps its own copy across awaits.
std::vector<Display> currentDisplays() { return DisplayManager::shared().displays(); }
}  // namespace

ColorTemperatureController::ColorTemperatureController()
    : m_gammaService(&GammaBrightnessService::shared()),
      m_sunriseSunsetService(&SunriseSunsetService::shared()) {
    loadSettings();
    startScheduleTimer();
    followSunTimes();
    followDisplayList();
}

ColorTemperatureController::~ColorTemperatureController() = default;

ColorTemperatureController& ColorTemperatureController::shared() {
    return AppContext::current().instance<ColorTemperatureController>();
}

qint64 ColorTemperatureController::limitTemperature(qint64 kelvin) {
    return qBound(kMinimumTemperature, kelvin, kNeutralTemperature);
}

QVariantMap ColorTemperatureController::perDisplayTemperatureMap() const {
    QVariantMap map;
    for (auto it = m_perDisplayTemperature.cbegin(); it != m_perDisplayTemperature.cend(); ++it)
        map.insert(it.key(), QVariant::fromValue<qint64>(it.value()));
    return map;
}

void ColorTemperatureController::setSchedule(const NightShiftSchedule& schedule) {
    if (m_schedule == schedule) return;
    using Mode = NightShiftSchedule::ScheduleMode;
    const bool followedTheSun = m_schedule.mode == Mode::sunsetToSunrise;
    m_schedule = schedule;
    // The sun times need a location: asked for as soon as the schedule follows
    // the sun, whether loaded at start or chosen later; their arrival runs a check.
    if (!followedTheSun && schedule.mode == Mode::sunsetToSunrise)
        m_sunriseSunsetService->requestLocationIfNeeded();
    emit scheduleChanged();
}

void ColorTemperatureController::setEnabled(bool value) {
    if (m_isEnabled == value) return;
    m_isEnabled = value;
    emit isEnabledChanged();
}

void ColorTemperatureController::setGlobalTemperatureValue(qint64 kelvin) {
    if (m_globalTemperature == kelvin) return;
    m_globalTemperature = kelvin;
    emit globalTemperatureChanged();
}

void ColorTemperatureController::setInTransition(bool value) {
    if (m_isInTransition == value) return;
    m_isInTransition = value;
    emit isInTransitionChanged();
}

qint64 ColorTemperatureController::brightnessLevel(const Display& display) {
    return BrightnessController::shared().gammaLevel(display);
}

void ColorTemperatureController::writeTint(const Display& display, std::optional<qint64> kelvin) {
    // The level is read at the moment of writing, never carried across an await.
    m_gammaService->applyColorTemperature(display.id, kelvin, brightnessLevel(display));
}

qint64 ColorTemperatureController::temperature(const Display& display) const {
    if (m_schedule.applyToAllDisplays) return m_globalTemperature;
    return m_perDisplayTemperature.value(display.persistentId(), m_globalTemperature);
}

std::optional<qint64> ColorTemperatureController::currentTint(const Display& display) const {
    // A running transition brings its own ramp value at the next tick.
    if (m_isEnabled) return temperature(display);
    return std::nullopt;
}

QCoro::Task<> ColorTemperatureController::applyTemperature(qint64 kelvin, Display display) {
    if (!m_isEnabled) co_return;
    writeTint(display, kelvin);
}

QCoro::Task<> ColorTemperatureController::setTemperature(Display display, qint64 kelvin) {
    const qint64 k = limitTemperature(kelvin);
    if (m_schedule.applyToAllDisplays) {
        setGlobalTemperatureValue(k);
        for (const Display& d : currentDisplays()) co_await applyTemperature(k, d);
    } else {
        m_perDisplayTemperature.insert(display.persistentId(), k);
        emit perDisplayTemperatureChanged();
        co_await applyTemperature(k, display);
    }
    saveSettings();
}

QCoro::Task<> ColorTemperatureController::setGlobalTemperature(qint64 kelvin) {
    const qint64 k = limitTemperature(kelvin);
    setGlobalTemperatureValue(k);
    for (const Display& d : currentDisplays()) co_await applyTemperature(k, d);
    saveSettings();
}

QCoro::Task<> ColorTemperatureController::applyTemperatureToAllDisplays() {
    for (const Display& d : currentDisplays()) co_await applyTemperature(temperature(d), d);
}

QCoro::Task<> ColorTemperatureController::resetTemperatureOnAllDisplays() {
    // The tint goes; the brightness level gamma carries stays.
    for (const Display& d : currentDisplays()) writeTint(d, std::nullopt);
    co_return;
}

QCoro::Task<> ColorTemperatureController::enable() {
    if (m_isEnabled) co_return;
    setEnabled(true);
    co_await applyTemperatureToAllDisplays();
    saveSettings();
}

QCoro::Task<> ColorTemperatureController::disable() {
    if (!m_isEnabled) co_return;
    setEnabled(false);
    co_await resetTemperatureOnAllDisplays();
    saveSettings();
}

QCoro::Task<> ColorTemperatureController::toggle() {
    setEnabled(!m_isEnabled);
    if (m_isEnabled)
        co_await applyTemperatureToAllDisplays();
    else
        co_await resetTemperatureOnAllDisplays();
    saveSettings();
}

void ColorTemperatureController::loadSettings() {
    auto& settings = SettingsManager::shared();
    setEnabled(settings.defaults().boolValue(keys::nightShiftEnabled));
    setGlobalTemperatureValue(settings.loadNightShiftTemperature());
    m_perDisplayTemperature = settings.loadPerDisplayTemperature();
    emit perDisplayTemperatureChanged();
    setSchedule(settings.loadNightShiftSchedule());
}

void ColorTemperatureController::saveSettings() {
    auto& settings = SettingsManager::shared();
    settings.defaults().setBool(keys::nightShiftEnabled, m_isEnabled);
    settings.defaults().setInteger(keys::nightShiftTemperature, m_globalTemperature);
    settings.savePerDisplayTemperature(m_perDisplayTemperature);
    settings.saveNightShiftSchedule(m_schedule);
}

void ColorTemperatureController::startScheduleTimer() {
    delete m_scheduleTimer;
    m_scheduleTimer = new QTimer(this);
    m_scheduleTimer->setInterval(kScheduleIntervalMs);
    connect(m_scheduleTimer, &QTimer::timeout, this,
            [this] { spawnIfAlive(this, [this] { return checkSchedule(); }); });
    m_scheduleTimer->start();
    // The first check runs right away instead of a minute from now. Guarded as
    // well: a context torn down before the loop runs it must not be touched.
    spawnIfAlive(this, [this] { return checkSchedule(); });
}

void ColorTemperatureController::followSunTimes() {
    // The first times arrive some time after start (a fix or the time-zone
    // guess); the schedule should not wait up to a minute for them.
    connect(m_sunriseSunsetService, &SunriseSunsetService::sunTimesChanged, this,
            [this] { spawnIfAlive(this, [this] { return checkSchedule(); }); });
}

void ColorTemperatureController::followDisplayList() {
    DisplayManager& displays = DisplayManager::shared();
    connect(&displays, &DisplayManager::displaysChanged, this, [this] { tintDisplaysThatAppeared(); });
    // Listed already: after a restart nothing else would tint them, since a
    // switch that already shows "on" writes no table.
    if (!displays.displays().empty())
        QMetaObject::invokeMethod(
            this, [this] { tintDisplaysThatAppeared(); }, Qt::QueuedConnection);
}

void ColorTemperatureController::tintDisplaysThatAppeared() {
    QSet<QString> listed;
    for (const Display& d : currentDisplays()) {
        const QString key = d.persistentId();
        listed.insert(key);
        if (m_listedDisplays.contains(key)) continue;
        // A display that comes (back) may carry a tint recorded for its port.
        const std::optional<qint64> tint = currentTint(d);
        if (tint || m_gammaService->tint(d.id)) writeTint(d, tint);
    }
    m_listedDisplays = std::move(listed);
}

QCoro::Task<> ColorTemperatureController::checkSchedule() {
    if (m_schedule.mode == NightShiftSchedule::ScheduleMode::manual) co_return;
    const Clock& clock = AppContext::current().clock();
    std::optional<Date> sunrise;
    std::optional<Date> sunset;
    if (m_schedule.mode == NightShiftSchedule::ScheduleMode::sunsetToSunrise) {
        const auto times = m_sunriseSunsetService->currentSunTimes();
        // Unknown until a location is known: switching now would be undone as
        // soon as they arrive (which runs a check of its own).
        if (!times) co_return;
        sunrise = times->sunrise;
        sunset = times->sunset;
    }
    const bool shouldBe = m_schedule.isActive(clock.now(), sunrise, sunset, clock.timeZone());
    if (shouldBe == m_isEnabled) co_return;
    if (m_isInTransition && m_transitionTargetState == shouldBe) co_return;
    if (m_schedule.transitionDuration <= 0) {
        if (shouldBe)
            co_await enable();
        else
            co_await disable();
        co_return;
    }
    startTransition(shouldBe);
}

void ColorTemperatureController::startTransition(bool target) {
    setInTransition(true);
    m_transitionStartTime = now();
    m_transitionTargetState = target;
    if (m_transitionTimer) {
        m_transitionTimer->stop();
        m_transitionTimer->deleteLater();
    }
    m_transitionTimer = new QTimer(this);
    m_transitionTimer->setInterval(kTransitionIntervalMs);
    connect(m_transitionTimer, &QTimer::timeout, this,
            [this] { spawnIfAlive(this, [this] { return transitionTick(); }); });
    m_transitionTimer->start();
}

qint64 ColorTemperatureController::transitionSeconds(qint64 minutes) {
    qint64 seconds = 0;
    // Only a hand-edited schedule overflows: a huge duration makes the transition
    // endless, a hugely negative one finishes at the next tick like any D <= 0.
    if (__builtin_mul_overflow(minutes, qint64(60), &seconds))
        return minutes > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return seconds;
}

qint64 ColorTemperatureController::rampTemperature(bool target, qint64 global, double p) {
    const double from = target ? double(kNeutralTemperature) : double(global);
    const double to = target ? double(global) : double(kNeutralTemperature);
    const double t = std::trunc(from + (to - from) * p);
    // 2^63 is exact in double; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (t >= kLimit) return std::numeric_limits<qint64>::max();
    if (t < -kLimit) return std::numeric_limits<qint64>::min();
    return qint64(t);
}

QCoro::Task<> ColorTemperatureController::transitionTick() {
    if (!m_transitionStartTime) {
        stopTransition();
        co_return;
    }
    const qint64 duration = transitionSeconds(m_schedule.transitionDuration);
    if (duration <= 0) {
        co_await finishTransition();
        co_return;
    }
    const double p = (now() - *m_transitionStartTime) / double(duration);
    if (p >= 1.0 || p <= 0.0) {
        co_await finishTransition();
        co_return;
    }
    const bool target = m_transitionTargetState;
    const qint64 kelvin = rampTemperature(target, m_globalTemperature, p);
    for (const Display& d : currentDisplays()) {
        // Switched off by hand during a fade toward off: stop tinting.
        if (!m_isEnabled && !target) continue;
        writeTint(d, kelvin);
    }
}

QCoro::Task<> ColorTemperatureController::finishTransition() {
    setEnabled(m_transitionTargetState);
    if (m_isEnabled)
        co_await applyTemperatureToAllDisplays();
    else
        co_await resetTemperatureOnAllDisplays();
    stopTransition();
    saveSettings();
}

void ColorTemperatureController::stopTransition() {
    if (m_transitionTimer) {
        m_transitionTimer->stop();
        m_transitionTimer->deleteLater();
        m_transitionTimer = nullptr;
    }
    m_transitionStartTime.reset();
    setInTransition(false);
}

}  // namespace dovra
