/*
 * Adapts the shared ProfileManager to the popover's profile row and its New Profile dialog. The
 * constructor copies the manager's profiles into m_row and copies them again on each
 * profilesChanged, and QML reads them as id and name maps built on each call. Applying and
 * creating run as tasks started with spawnIfAlive, so both calls return at once. Without a manager
 * the row stays empty and the actions do nothing.
 */
#include "shell/ProfilesModel.h"

#include <QVariantMap>

#include "automation/ProfileManager.h"
#include "core/Async.h"
#include "shell/SharedService.h"

namespace dovra {

ProfilesModel::ProfilesModel(QObject* parent) : QObject(parent), m_manager(sharedService<ProfileManager>()) {
    if (!m_manager) return;
    connect(m_manager, &ProfileManager::profilesChanged, this, &ProfilesModel::rebuildRow);
    connect(m_manager, &ProfileManager::activeProfileChanged, this, &ProfilesModel::activeProfileIdChanged);
    m_row = m_manager->profiles();
}

namespace {
// Braceless upper-case text, so activeProfileId and the row's ids compare equal as strings.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
}  // namespace

QVariantList ProfilesModel::profiles() const {
    QVariantList list;
    for (const Profile& profile : m_row)
        list.append(
            QVariantMap{{QStringLiteral("id"), idText(profile.id)}, {QStringLiteral("name"), profile.name}});
    return list;
}

QString ProfilesModel::activeProfileId() const {
    if (!m_manager || !m_manager->activeProfile()) return {};
    return idText(m_manager->activeProfile()->id);
}

void ProfilesModel::rebuildRow() {
    if (m_manager) m_row = m_manager->profiles();
    emit profilesChanged();
}

void ProfilesModel::apply(int index) {
    // An index of -1 or past the end of the row does nothing.
    if (!m_manager || index < 0 || size_t(index) >= m_row.size()) return;
    ProfileManager* manager = m_manager;
    // Copied from the row as built, so the pill applies the profile it showed even if the manager
    // has changed since.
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
    // The dialog closes even with an empty name, which creates nothing.
    setShowingNewProfile(false);
    if (m_newProfileName.isEmpty() || !m_manager) return;
    ProfileManager* manager = m_manager;
    // The model may be destroyed before creation finishes; the guard then skips emptying the name.
    QPointer<ProfilesModel> self(this);
    const QString name = m_newProfileName;
    spawnIfAlive(manager, [manager, self, name]() -> QCoro::Task<> {
        co_await manager->createProfile(name);
        if (self) self->setNewProfileName(QString());
    });
}

}  // namespace dovra
