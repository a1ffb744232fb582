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
// "id", "name" and "isActive" (the pill of the active profile, matched by id);
// a pill applies the profile as it stood when the row was built.
class ProfilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)
    Q_PROPERTY(bool showingNewProfile READ showingNewProfile NOTIFY showingNewProfileChanged)
    Q_PROPERTY(
        QString newProfileName READ newProfileName WRITE setNewProfileName NOTIFY newProfileNameChanged)
public:
    explicit ProfilesModel(QObject* parent = nullptr);

    QVariantList profiles() const;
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
