/*
 * Holds the add-trigger sheet's choices as QML properties. Each setter emits the single changed
 * signal only when the value actually differs. makeTrigger copies only the fields of the selected
 * type into a new AutoActivationTrigger, and the other fields keep the trigger's defaults. The
 * display rows are rebuilt on every read from the display manager. Ticked ids of displays that are
 * no longer listed stay in the set and go into the trigger.
 */
#include "settings/AddTriggerModel.h"

#include <QUuid>
#include <QVariantMap>

#include "automation/ProfileManager.h"
#include "display/DisplayManager.h"

namespace dovra {

namespace {
// Segment order of the sheet: Time, Power, Displays.
constexpr AutoActivationTrigger::TriggerType kSegments[] = {
    AutoActivationTrigger::TriggerType::timeOfDay,
    AutoActivationTrigger::TriggerType::powerSource,
    AutoActivationTrigger::TriggerType::connectedDisplays,
};
}  // namespace

AddTriggerModel::AddTriggerModel(QObject* parent) : QObject(parent) {
    // Re-emitting the manager's displaysChanged as changed makes views bound to displays read the
    // list again.
    connect(&DisplayManager::shared(), &DisplayManager::displaysChanged, this, &AddTriggerModel::changed);
}

void AddTriggerModel::setProfileId(const QString& id) {
    if (id == m_profileId) return;
    m_profileId = id;
    emit changed();
}

int AddTriggerModel::typeIndex() const {
    for (int i = 0; i < 3; ++i)
        if (kSegments[i] == m_selectedType) return i;
    // A type not found among the segments reads as index 0 (Time).
    return 0;
}

void AddTriggerModel::setTypeIndex(int index) {
    // Out-of-range indexes are ignored; for example, index 1 selects powerSource.
    if (index < 0 || index > 2 || kSegments[index] == m_selectedType) return;
    m_selectedType = kSegments[index];
    emit changed();
}

// Hours are not range-checked here.
void AddTriggerModel::setStartHour(int hour) {
    if (hour == m_startHour) return;
    m_startHour = hour;
    emit changed();
}

void AddTriggerModel::setEndHour(int hour) {
    if (hour == m_endHour) return;
    m_endHour = hour;
    emit changed();
}

void AddTriggerModel::setRequiresBattery(bool value) {
    if (value == m_requiresBattery) return;
    m_requiresBattery = value;
    emit changed();
}

QVariantList AddTriggerModel::displays() const {
    QVariantList list;
    for (const Display& d : DisplayManager::shared().displays()) {
        QVariantMap row;
        row[QStringLiteral("key")] = d.persistentId();
        row[QStringLiteral("name")] = d.customName.value_or(d.modelName);
        row[QStringLiteral("ticked")] = m_selectedDisplayIds.contains(d.persistentId());
        list.append(row);
    }
    return list;
}

void AddTriggerModel::toggleDisplay(const QString& persistentId) {
    // remove returns false when the id is absent, so one call ticks an unticked display and
    // unticks a ticked one.
    if (!m_selectedDisplayIds.remove(persistentId)) m_selectedDisplayIds.insert(persistentId);
    emit changed();
}

AutoActivationTrigger AddTriggerModel::makeTrigger() const {
    AutoActivationTrigger trigger;
    // A fresh id is made on every call, so two makeTrigger calls never share one.
    trigger.id = QUuid::createUuid();
    trigger.type = m_selectedType;
    switch (m_selectedType) {
        // Minutes are always 0; with the defaults, this gives a range from 22:00 to 07:00.
        case TriggerType::timeOfDay: trigger.timeRange = TimeRange{{m_startHour, 0}, {m_endHour, 0}}; break;
        case TriggerType::powerSource: trigger.requiresBattery = m_requiresBattery; break;
        case TriggerType::connectedDisplays: trigger.requiredDisplayIds = m_selectedDisplayIds; break;
    }
    return trigger;
}

void AddTriggerModel::createTrigger() {
    // Profile id text that is not a UUID becomes the null UUID.
    ProfileManager::shared().addTrigger(makeTrigger(), QUuid::fromString(m_profileId));
}

}  // namespace dovra
