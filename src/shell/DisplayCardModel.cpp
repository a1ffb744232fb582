/*
 * Backs one QML display card with a slider value kept as a double, so a drag moves it smoothly,
 * while only whole levels reach the shared BrightnessController. setDisplay seeds the value from
 * the controller, and dragTo and step change it locally. endDrag and step send it asynchronously.
 * The controller's displayBrightnessChanged pulls a newly recorded level back into the card. Every
 * change goes through setBrightness, which emits nothing when the value is the same.
 */
#include "shell/DisplayCardModel.h"

#include <algorithm>

#include "core/Async.h"
#include "display/BrightnessController.h"
#include "shell/PopoverTexts.h"
#include "shell/SliderMath.h"
#include "shell/SharedService.h"

namespace dovra {

DisplayCardModel::DisplayCardModel(QObject* parent)
    : QObject(parent), m_controller(sharedService<BrightnessController>()) {
    // Without a controller the card still works locally: it shows the default level and sends
    // nothing.
    if (!m_controller) return;
    connect(m_controller, &BrightnessController::displayBrightnessChanged, this,
            &DisplayCardModel::recordedLevelChanged);
}

QVariant DisplayCardModel::display() const {
    return m_display ? QVariant::fromValue(*m_display) : QVariant();
}

void DisplayCardModel::setDisplay(const QVariant& display) {
    if (!display.canConvert<Display>()) return;
    m_display = display.value<Display>();
    // Recorded before setBrightness, so a later displayBrightnessChanged moves the card only if
    // the level differs from this one.
    m_lastRecorded = recordedLevel();
    // Without a recorded level the card shows what the display shows.
    setBrightness(
        double(m_controller ? m_controller->brightness(*m_display) : BrightnessController::kDefaultLevel));
    emit displayChanged();
}

QString DisplayCardModel::name() const {
    return m_display ? PopoverTexts::displayName(*m_display) : QString();
}

QString DisplayCardModel::badge() const { return m_display ? PopoverTexts::badge(*m_display) : QString(); }

QString DisplayCardModel::readout() const { return PopoverTexts::levelReadout(m_brightness); }

void DisplayCardModel::setTrackWidth(double width) {
    if (m_trackWidth == width) return;
    m_trackWidth = width;
    emit geometryChanged();
}

double DisplayCardModel::fillWidth() const {
    return SliderMath::brightnessFillWidth(m_brightness, m_trackWidth);
}

double DisplayCardModel::knobX() const { return SliderMath::brightnessKnobX(m_brightness, m_trackWidth); }

void DisplayCardModel::dragTo(double x) { setBrightness(SliderMath::brightnessAt(x, m_trackWidth)); }

void DisplayCardModel::endDrag() {
    if (!m_display || !m_controller) return;
    BrightnessController* controller = m_controller;
    const Display display = *m_display;
    qint64 level = SliderMath::integerPart(m_brightness);
    // A knob dragged below the display's lowest level springs back to it.
    if (const qint64 lowest = controller->lowestLevel(display); level < lowest) {
        level = lowest;
        setBrightness(double(level));
    }
    // The task captures copies of the display and level, so a later setDisplay or drag cannot
    // change what this request sends.
    spawnIfAlive(controller,
                 [controller, display, level] { return controller->setBrightness(display, level); });
}

void DisplayCardModel::step(int steps) {
    // From 57.6 with steps = -2 the level is integerPart(57.6) minus 2. The clamp keeps any result
    // within 0..100 before endDrag sends it.
    const qint64 level = SliderMath::integerPart(m_brightness) + qint64(steps) * kKeyStep;
    setBrightness(double(std::clamp<qint64>(level, 0, 100)));
    endDrag();
}

std::optional<qint64> DisplayCardModel::recordedLevel() const {
    if (!m_display || !m_controller) return std::nullopt;
    const LevelMap& levels = m_controller->displayBrightness();
    // A display with no entry under its persistent id has no recorded level, even though
    // brightness() still answers for it.
    if (!levels.contains(m_display->persistentId())) return std::nullopt;
    return m_controller->brightness(*m_display);
}

void DisplayCardModel::recordedLevelChanged() {
    const std::optional<qint64> level = recordedLevel();
    // The signal fires for a change to any display. Comparing with the last level seen keeps other
    // displays' changes from resetting this card mid-drag.
    if (level == m_lastRecorded) return;
    m_lastRecorded = level;
    // An entry that disappears leaves the card where it is.
    if (level) setBrightness(double(*level));
}

void DisplayCardModel::setBrightness(double value) {
    if (m_brightness == value) return;
    m_brightness = value;
    emit brightnessChanged();
    emit geometryChanged();
}

}  // namespace dovra
