#include "shell/ProfilesModel.h"

#include <QVariantMap>

#include "automation/ProfileManager.h"
#include "core/Async.h"
#include "shell/SharedService.h"

namespace dovra {

ProfilesModel::ProfilesModel(QObject* parent) : QObject(parent), m_manager(sharedService<ProfileManager>()) {
    if (!m_manager) return;
    connect(m_manager, &ProfileManager::profilesChanged, this, &ProfilesModel::rebuildRow);
    connect(m_manager, &ProfileManager::activeProfileChanged, this, &ProfilesModel::profilesChanged);
    m_row = m_manager->profiles();
}

QVariantList ProfilesModel::profiles() const {
    const std::optional<Profile> active = m_manager ? m_manager->activeProfile() : std::nullopt;
    QVariantList list;
    for (const Profile& profile : m_row) {
        list.append(QVariantMap{{QStringLiteral("id"), profile.id.toString(QUuid::WithoutBraces).toUpper()},
                                {QStringLiteral("name"), profile.name},
                                {QStringLiteral("isActive"), active && active->id == profile.id}});
    }
    return list;
}

void ProfilesModel::rebuildRow() {
    if (m_manager) m_row = m_manager->profiles();
    emit profilesChanged();
}

void ProfilesModel::apply(int index) {
    if (!m_manager || index < 0 || size_t(index) >= m_row.size()) return;
    ProfileManager* manager = m_manager;
    const Profile profile = m_row[size_t(index)];
    spawnIfAlive(manager, [manager, profile] { return manager->applyProfile(profile); });
}

void ProfilesModel::setNewProfileName(const QString& name) {
    if (m_newProfileName == name) return;
    m_newProfileName = name;
    emit newProfileNameChanged();
}

void ProfilesModel::setShowingNewProfile(bool showing) {
    if (m_showingNewProfile == showing) return;
    m_showingNewProfile = showing;
    emit showingNewProfileChanged();
}

void ProfilesModel::openNewProfile() { setShowingNewProfile(true); }

void ProfilesModel::cancelNewProfile() {
    setNewProfileName(QString());
    setShowingNewProfile(false);
}

void ProfilesModel::createNewProfile() {
    setShowingNewProfile(false);
    if (m_newProfileName.isEmpty() || !m_manager) return;
    ProfileManager* manager = m_manager;
    QPointer<ProfilesModel> self(this);
    const QString name = m_newProfileName;
    spawnIfAlive(manager, [manager, self, name]() -> QCoro::Task<> {
        co_await manager->createProfile(name);
        if (self) self->setNewProfileName(QString());
    });
}

}  // namespace dovra
