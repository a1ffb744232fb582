/*
 * Backs the night-shift card with the shared colour-temperature controller: the slider shows a
 * local temperature that drags change freely, and only endDrag and step send its integer part to
 * the controller through spawnIfAlive. Controller signals bring the switch state, temperature and
 * schedule title back in. With no controller, reads fall back to disabled and manual mode, and
 * requests do nothing.
 */
#include "shell/NightShiftModel.h"

#include <algorithm>

#include "core/Async.h"
#include "nightshift/ColorTemperatureController.h"
#include "shell/PopoverTexts.h"
#include "shell/SliderMath.h"
#include "shell/SharedService.h"

namespace dovra {

NightShiftModel::NightShiftModel(QObject* parent)
    : QObject(parent), m_controller(sharedService<ColorTemperatureController>()) {
    if (!m_controller) return;
    connect(m_controller, &ColorTemperatureController::isEnabledChanged, this,
            &NightShiftModel::isEnabledChanged);
    connect(m_controller, &ColorTemperatureController::globalTemperatureChanged, this,
            [this] { setTemperature(double(m_controller->globalTemperature())); });
    connect(m_controller, &ColorTemperatureController::scheduleChanged, this,
            &NightShiftModel::modeTitleChanged);
    // The connections catch only later changes, so the current temperature is read once here.
    setTemperature(double(m_controller->globalTemperature()));
}

bool NightShiftModel::isEnabled() const { return m_controller && m_controller->isEnabled(); }

QString NightShiftModel::readout() const { return PopoverTexts::kelvinReadout(m_temperature); }

QString NightShiftModel::modeTitle() const {
    using Mode = NightShiftSchedule::ScheduleMode;
    // A missing controller reads as manual mode.
    return NightShiftSchedule::rawValue(m_controller ? m_controller->schedule().mode : Mode::manual);
}

void NightShiftModel::setTrackWidth(double width) {
    if (m_trackWidth == width) return;
    m_trackWidth = width;
    emit geometryChanged();
}

double NightShiftModel::knobX() const { return SliderMath::temperatureKnobX(m_temperature, m_trackWidth); }

void NightShiftModel::requestEnabled(bool on) {
    if (!m_controller) return;
    ColorTemperatureController* controller = m_controller;
    // The guarded pointer is copied into a plain one for the task's capture, and the same
    // controller is handed to spawnIfAlive.
    spawnIfAlive(controller, [controller, on] { return on ? controller->enable() : controller->disable(); });
}

void NightShiftModel::dragTo(double x) {
    // A drag while disabled leaves the temperature where it is.
    if (isEnabled()) setTemperature(SliderMath::temperatureAt(x, m_trackWidth));
}

void NightShiftModel::endDrag() {
    if (!m_controller) return;
    ColorTemperatureController* controller = m_controller;
    const qint64 kelvin = SliderMath::integerPart(m_temperature);
    spawnIfAlive(controller, [controller, kelvin] { return controller->setGlobalTemperature(kelvin); });
}

void NightShiftModel::step(int steps) {
    if (isEnabled()) {
        // One step starts from the whole kelvins: 5625.7 with steps 1 gives 5625 - 100 = 5525,
        // then it is clamped into the slider's range.
        const double kelvin = double(SliderMath::integerPart(m_temperature)) - double(steps) * kKeyStep;
        setTemperature(std::clamp(kelvin, SliderMath::kMinimumTemperature, SliderMath::kMaximumTemperature));
    }
    // Runs even while disabled, which sends the unchanged temperature.
    endDrag();
}

void NightShiftModel::setTemperature(double kelvin) {
    // An equal value emits nothing, so the controller echoing back a temperature we sent causes no
    // repeat signals.
    if (m_temperature == kelvin) return;
    m_temperature = kelvin;
    emit temperatureChanged();
    // The knob's position depends on the temperature, so geometry changes too.
    emit geometryChanged();
}

}  // namespace dovra
