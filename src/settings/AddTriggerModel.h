#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "model/AutoActivationTrigger.h"

namespace dovra {

// The add-trigger sheet's state: the kind of trigger and the values of each
// kind, and the connected displays to tick. Made anew for every presentation.
class AddTriggerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The receiving profile's id (UUID text).
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY changed)
    // 0 Time, 1 Power, 2 Displays: the segments from left to right.
    Q_PROPERTY(int typeIndex READ typeIndex WRITE setTypeIndex NOTIFY changed)
    Q_PROPERTY(int startHour READ startHour WRITE setStartHour NOTIFY changed)
    Q_PROPERTY(int endHour READ endHour WRITE setEndHour NOTIFY changed)
    Q_PROPERTY(bool requiresBattery READ requiresBattery WRITE setRequiresBattery NOTIFY changed)
    // One map per connected display: key (persistent id), name, ticked.
    Q_PROPERTY(QVariantList displays READ displays NOTIFY changed)
public:
    using TriggerType = AutoActivationTrigger::TriggerType;

    explicit AddTriggerModel(QObject* parent = nullptr);

    QString profileId() const { return m_profileId; }
    void setProfileId(const QString& id);
    int typeIndex() const;
    void setTypeIndex(int index);
    TriggerType selectedType() const { return m_selectedType; }
    int startHour() const { return m_startHour; }
    void setStartHour(int hour);
    int endHour() const { return m_endHour; }
    void setEndHour(int hour);
    bool requiresBattery() const { return m_requiresBattery; }
    void setRequiresBattery(bool value);
    QVariantList displays() const;
    const QSet<QString>& selectedDisplayIds() const { return m_selectedDisplayIds; }

    Q_INVOKABLE void toggleDisplay(const QString& persistentId);
    // Builds the trigger of the selected kind and adds it to the profile.
    Q_INVOKABLE void createTrigger();
    AutoActivationTrigger makeTrigger() const;

signals:
    void changed();

private:
    QString m_profileId;
    TriggerType m_selectedType = TriggerType::timeOfDay;
    int m_startHour = 22;
    int m_endHour = 7;
    bool m_requiresBattery = true;
    QSet<QString> m_selectedDisplayIds;
};

}  // namespace dovra
