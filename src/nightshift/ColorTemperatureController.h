#pragma once

#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <optional>

#include <QCoro/QCoroTask>

#include "core/Date.h"
#include "model/Display.h"
#include "model/NightShiftSchedule.h"
#include "model/SettingsManager.h"
#include "model/ValueRanges.h"

class QTimer;

namespace dovra {

class GammaBrightnessService;
class SunriseSunsetService;

// Night shift: on/off, the global and per-display temperatures and the
// schedule; tints displays through the gamma service, checks the schedule every
// 60 s (once right after creation, and whenever new sun times arrive) and runs
// timed transitions. Switching off takes the tint away. Each display is given
// the tint of the moment when it first appears in the list, so a state stored
// on is shown again once the displays are known, and a display plugged in
// later is tinted too.
class ColorTemperatureController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(int globalTemperature READ globalTemperatureInt NOTIFY globalTemperatureChanged)
    Q_PROPERTY(
        QVariantMap perDisplayTemperature READ perDisplayTemperatureMap NOTIFY perDisplayTemperatureChanged)
    Q_PROPERTY(bool isInTransition READ isInTransition NOTIFY isInTransitionChanged)
public:
    ColorTemperatureController();
    ~ColorTemperatureController() override;

    static ColorTemperatureController& shared();

    static constexpr qint64 kMinimumTemperature = ranges::kWarmestTemperature;
    static constexpr qint64 kNeutralTemperature = ranges::kNeutralTemperature;

    bool isEnabled() const { return m_isEnabled; }
    qint64 globalTemperature() const { return m_globalTemperature; }
    const LevelMap& perDisplayTemperature() const { return m_perDisplayTemperature; }
    const NightShiftSchedule& schedule() const { return m_schedule; }
    // Takes effect at the next schedule check; a schedule that comes to follow
    // the sun asks for the location at once.
    void setSchedule(const NightShiftSchedule& schedule);
    bool isInTransition() const { return m_isInTransition; }

    // Limits a user-set temperature to 2700-6500 K.
    static qint64 limitTemperature(qint64 kelvin);

    qint64 temperature(const Display& display) const;
    // The tint a display gets when it appears: its temperature while on, else none.
    std::optional<qint64> currentTint(const Display& display) const;
    QCoro::Task<> setTemperature(Display display, qint64 kelvin);
    QCoro::Task<> setGlobalTemperature(qint64 kelvin);
    QCoro::Task<> applyTemperatureToAllDisplays();
    QCoro::Task<> resetTemperatureOnAllDisplays();
    QCoro::Task<> enable();
    QCoro::Task<> disable();
    QCoro::Task<> toggle();

    // The timed steps, called by the timers and directly by tests.
    QCoro::Task<> checkSchedule();
    void startTransition(bool target);
    QCoro::Task<> transitionTick();
    void stopTransition();

    std::optional<Date> transitionStartTime() const { return m_transitionStartTime; }
    bool transitionTargetState() const { return m_transitionTargetState; }
    SunriseSunsetService& sunriseSunsetService() { return *m_sunriseSunsetService; }

    int globalTemperatureInt() const { return int(m_globalTemperature); }
    QVariantMap perDisplayTemperatureMap() const;

    QTimer* scheduleTimer() const { return m_scheduleTimer; }
    QTimer* transitionTimer() const { return m_transitionTimer; }

    // The ramp temperature at progress p (0 < p < 1) of a transition toward
    // `target` with global temperature `global`, truncated toward zero and
    // saturated to the 64-bit range.
    static qint64 rampTemperature(bool target, qint64 global, double p);
    // transitionDuration minutes as seconds, saturated to the 64-bit range.
    static qint64 transitionSeconds(qint64 minutes);

signals:
    void isEnabledChanged();
    void globalTemperatureChanged();
    void perDisplayTemperatureChanged();
    void scheduleChanged();
    void isInTransitionChanged();

private:
    void loadSettings();
    void saveSettings();
    void startScheduleTimer();
    void followSunTimes();
    void followDisplayList();
    void tintDisplaysThatAppeared();
    QCoro::Task<> applyTemperature(qint64 kelvin, Display display);
    QCoro::Task<> finishTransition();
    void setEnabled(bool value);
    void setGlobalTemperatureValue(qint64 kelvin);
    void setInTransition(bool value);
    static qint64 brightnessLevel(const Display& display);
    // Writes the display's ramp with `kelvin` as its tint (none: untinted).
    void writeTint(const Display& display, std::optional<qint64> kelvin);

    bool m_isEnabled = false;
    qint64 m_globalTemperature = kNeutralTemperature;
    LevelMap m_perDisplayTemperature;
    NightShiftSchedule m_schedule = NightShiftSchedule::defaultSchedule();
    bool m_isInTransition = false;
    GammaBrightnessService* m_gammaService;
    SunriseSunsetService* m_sunriseSunsetService;
    QTimer* m_transitionTimer = nullptr;
    QTimer* m_scheduleTimer = nullptr;
    std::optional<Date> m_transitionStartTime;
    bool m_transitionTargetState = false;
    QSet<QString> m_listedDisplays;  // persistent keys of the list as last seen
};

}  // namespace dovra
