#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "model/Profile.h"

namespace dovra {

// The Profiles tab: the stored profiles, the selected one (a copy kept in step
// with the stored list) and the operations of its detail panel.
class ProfilesSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One map per profile: id, name, isActive.
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)
    // The selected profile's id (braceless UUID text), empty when none is selected.
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectionChanged)
    // The selected profile's triggers: id, description.
    Q_PROPERTY(QVariantList triggers READ triggers NOTIFY selectionChanged)
public:
    // Selects the first profile, if any.
    explicit ProfilesSettingsModel(QObject* parent = nullptr);

    QVariantList profiles() const;
    QString selectedId() const;
    QString selectedName() const { return m_selected ? m_selected->name : QString(); }
    QVariantList triggers() const;
    const std::optional<Profile>& selectedProfile() const { return m_selected; }

    Q_INVOKABLE void select(const QString& id);
    // Stores the name exactly as typed.
    Q_INVOKABLE void renameSelected(const QString& name);
    Q_INVOKABLE void removeTrigger(const QString& triggerId);
    Q_INVOKABLE void applySelected();
    Q_INVOKABLE void updateSelected();

    static QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

signals:
    void profilesChanged();
    void selectionChanged();

private:
    // Keeps the selection on the stored version of the selected profile.
    void reselect();

    std::optional<Profile> m_selected;
};

}  // namespace dovra
