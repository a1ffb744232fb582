/*
 * Keeps a working copy of the Night Shift schedule. Every choice emits scheduleChanged, is stored
 * at once and is handed to the colour-temperature controller. The exception is a duration drag,
 * which updates only the copy and marks it unsaved. It is stored by endDurationDrag or by the
 * destructor.
 */
#include "settings/NightShiftSettingsModel.h"

#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "platform/AppContext.h"
#include "settings/SettingsFormat.h"

namespace dovra {

namespace {
constexpr int kDefaultStartHour = 22;
constexpr int kDefaultEndHour = 7;
}  // namespace

NightShiftSettingsModel::NightShiftSettingsModel(QObject* parent)
    : QObject(parent), m_schedule(SettingsManager::shared().loadNightShiftSchedule()) {}

NightShiftSettingsModel::~NightShiftSettingsModel() {
    // The save is skipped when no AppContext is current.
    if (m_dragUnsaved && AppContext::hasCurrent()) saveSchedule();
}

QStringList NightShiftSettingsModel::modeTitles() const {
    using Mode = NightShiftSchedule::ScheduleMode;
    QStringList titles;
    // chooseMode casts the chosen index straight to ScheduleMode, so a title's position lines up
    // with its mode only if this order matches the enum's values 0 to 2.
    for (Mode mode : {Mode::manual, Mode::sunsetToSunrise, Mode::custom})
        titles << NightShiftSchedule::rawValue(mode);
    return titles;
}

int NightShiftSettingsModel::startHour() const {
    return m_schedule.customTimeRange ? int(m_schedule.customTimeRange->start.hour) : kDefaultStartHour;
}

int NightShiftSettingsModel::endHour() const {
    return m_schedule.customTimeRange ? int(m_schedule.customTimeRange->end.hour) : kDefaultEndHour;
}

TimeRange& NightShiftSettingsModel::customRange() {
    // The range is created on first use, so choosing only a start hour of 20 stores 20:00–07:00.
    if (!m_schedule.customTimeRange)
        m_schedule.customTimeRange = TimeRange{{kDefaultStartHour, 0}, {kDefaultEndHour, 0}};
    return *m_schedule.customTimeRange;
}

void NightShiftSettingsModel::chooseMode(int index) {
    if (index < 0 || index > 2) return;
    m_schedule.mode = NightShiftSchedule::ScheduleMode(index);
    emit scheduleChanged();
    saveSchedule();
}

void NightShiftSettingsModel::chooseStartHour(int hour) {
    // There is no range check and no equality test, so choosing the current hour still stores the
    // schedule and pushes it to the controller.
    customRange().start.hour = hour;
    emit scheduleChanged();
    saveSchedule();
}

void NightShiftSettingsModel::chooseEndHour(int hour) {
    customRange().end.hour = hour;
    emit scheduleChanged();
    saveSchedule();
}

void NightShiftSettingsModel::setApplyToAllDisplays(bool value) {
    if (value == m_schedule.applyToAllDisplays) return;
    m_schedule.applyToAllDisplays = value;
    emit scheduleChanged();
    saveSchedule();
}

void NightShiftSettingsModel::dragDuration(double x, double width) {
    const int minutes = SettingsFormat::transitionDuration(x, width);
    // An unchanged minute count neither emits nor marks the drag unsaved.
    if (minutes == m_schedule.transitionDuration) return;
    m_schedule.transitionDuration = minutes;
    m_dragUnsaved = true;
    emit scheduleChanged();
}

void NightShiftSettingsModel::endDurationDrag() { saveSchedule(); }

void NightShiftSettingsModel::saveSchedule() {
    // The flag is cleared before storing, so the destructor does not save a second time.
    m_dragUnsaved = false;
    SettingsManager::shared().saveNightShiftSchedule(m_schedule);
    ColorTemperatureController::shared().setSchedule(m_schedule);
}

}  // namespace dovra
