/*
 * Shows the profile manager's profiles and the triggers of the selected profile. It holds a copy
 * of the selected Profile. On profilesChanged it re-emits and refreshes that copy by id, dropping
 * it if the profile is gone. Renames and trigger removals go to the manager by the selected id.
 * Apply and update hand spawn a coroutine that captures a copy of the profile.
 */
#include "settings/ProfilesSettingsModel.h"

#include <QVariantMap>

#include "automation/ProfileManager.h"
#include "core/Async.h"
#include "settings/SettingsFormat.h"

namespace dovra {

ProfilesSettingsModel::ProfilesSettingsModel(QObject* parent) : QObject(parent) {
    ProfileManager& manager = ProfileManager::shared();
    // The first profile starts selected; there is no selection when the list is empty.
    if (!manager.profiles().empty()) m_selected = manager.profiles().front();
    connect(&manager, &ProfileManager::profilesChanged, this, [this] {
        emit profilesChanged();
        reselect();
    });
    // Changing the active profile only alters the isActive flags, so only profilesChanged is
    // re-emitted.
    connect(&manager, &ProfileManager::activeProfileChanged, this, &ProfilesSettingsModel::profilesChanged);
}

QVariantList ProfilesSettingsModel::profiles() const {
    const ProfileManager& manager = ProfileManager::shared();
    QVariantList list;
    for (const Profile& p : manager.profiles()) {
        QVariantMap row;
        row[QStringLiteral("id")] = idText(p.id);
        row[QStringLiteral("name")] = p.name;
        // A row is active when the active profile's id equals its own.
        row[QStringLiteral("isActive")] = manager.activeProfile() && manager.activeProfile()->id == p.id;
        list.append(row);
    }
    return list;
}

QString ProfilesSettingsModel::selectedId() const { return m_selected ? idText(m_selected->id) : QString(); }

QVariantList ProfilesSettingsModel::triggers() const {
    QVariantList list;
    if (!m_selected) return list;
    for (const AutoActivationTrigger& t : m_selected->triggers) {
        QVariantMap row;
        row[QStringLiteral("id")] = idText(t.id);
        row[QStringLiteral("description")] = SettingsFormat::triggerDescription(t);
        list.append(row);
    }
    return list;
}

void ProfilesSettingsModel::select(const QString& id) {
    for (const Profile& p : ProfileManager::shared().profiles()) {
        // An unknown id leaves the selection unchanged and emits nothing.
        if (idText(p.id) != id) continue;
        m_selected = p;
        emit selectionChanged();
        return;
    }
}

void ProfilesSettingsModel::reselect() {
    if (!m_selected) return;
    std::optional<Profile> updated;
    for (const Profile& p : ProfileManager::shared().profiles())
        if (p.id == m_selected->id) {
            updated = p;
            break;
        }
    // If the profile is no longer listed, this becomes nullopt, which leaves selectedId empty and
    // the trigger list empty.
    m_selected = updated;
    emit selectionChanged();
}

void ProfilesSettingsModel::renameSelected(const QString& name) {
    if (m_selected) ProfileManager::shared().renameProfile(m_selected->id, name);
}

void ProfilesSettingsModel::removeTrigger(const QString& triggerId) {
    // Trigger id text is parsed with QUuid::fromString before it is passed on.
    if (m_selected) ProfileManager::shared().removeTrigger(QUuid::fromString(triggerId), m_selected->id);
}

void ProfilesSettingsModel::applySelected() {
    if (!m_selected) return;
    // The profile is captured by value, so a later reselect does not change what the running
    // coroutine applies.
    spawn([profile = *m_selected]() -> QCoro::Task<> {
        co_await ProfileManager::shared().applyProfile(profile);
    });
}

void ProfilesSettingsModel::updateSelected() {
    if (!m_selected) return;
    spawn([profile = *m_selected]() -> QCoro::Task<> {
        co_await ProfileManager::shared().updateProfileWithCurrentSettings(profile);
    });
}

}  // namespace dovra
