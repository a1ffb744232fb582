#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "model/Profile.h"

namespace dovra {

class ProfileManager;

// The profiles row and its "New Profile" dialog. Each row entry is a map with
// "id" and "name"; the pill whose id equals `activeProfileId` is the active
// one (kept apart from the row so that applying a profile does not rebuild
// the pills). A pill applies the profile as it stood when the row was built.
class ProfilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)
    // The number of pills; a row of the same length keeps its pills (and their focus).
    Q_PROPERTY(int count READ count NOTIFY profilesChanged)
    // The active profile's id as the row spells it, empty when there is none.
    Q_PROPERTY(QString activeProfileId READ activeProfileId NOTIFY activeProfileIdChanged)
    Q_PROPERTY(bool showingNewProfile READ showingNewProfile NOTIFY showingNewProfileChanged)
    Q_PROPERTY(
        QString newProfileName READ newProfileName WRITE setNewProfileName NOTIFY newProfileNameChanged)
public:
    explicit ProfilesModel(QObject* parent = nullptr);

    QVariantList profiles() const;
    QString activeProfileId() const;
    int count() const { return int(m_row.size()); }
    bool showingNewProfile() const { return m_showingNewProfile; }
    QString newProfileName() const { return m_newProfileName; }
    void setNewProfileName(const QString& name);

    // The pill at `index` was clicked: starts applying that profile.
    Q_INVOKABLE void apply(int index);
    // The add button: opens the dialog.
    Q_INVOKABLE void openNewProfile();
    // "Cancel": empties the name and closes the dialog.
    Q_INVOKABLE void cancelNewProfile();
    // "Create": closes the dialog; with a name, starts creating the profile
    // from the current settings and empties the name once it exists.
    Q_INVOKABLE void createNewProfile();

signals:
    void profilesChanged();
    void activeProfileIdChanged();
    void showingNewProfileChanged();
    void newProfileNameChanged();

private:
    void rebuildRow();
    void setShowingNewProfile(bool showing);

    QPointer<ProfileManager> m_manager;
    std::vector<Profile> m_row;
    bool m_showingNewProfile = false;
    QString m_newProfileName;
};

}  // namespace dovra
