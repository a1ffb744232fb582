#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "model/NightShiftSchedule.h"

namespace dovra {

// The Night Shift tab: a copy of the stored schedule, read when the tab is
// built; every change is stored and handed to the colour-temperature
// controller at once (a slider drag when it ends).
class NightShiftSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList modeTitles READ modeTitles CONSTANT)
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY scheduleChanged)
    Q_PROPERTY(QString modeTitle READ modeTitle NOTIFY scheduleChanged)
    Q_PROPERTY(bool isCustom READ isCustom NOTIFY scheduleChanged)
    Q_PROPERTY(int startHour READ startHour NOTIFY scheduleChanged)
    Q_PROPERTY(int endHour READ endHour NOTIFY scheduleChanged)
    Q_PROPERTY(int transitionDuration READ transitionDuration NOTIFY scheduleChanged)
    Q_PROPERTY(
        bool applyToAllDisplays READ applyToAllDisplays WRITE setApplyToAllDisplays NOTIFY scheduleChanged)
public:
    explicit NightShiftSettingsModel(QObject* parent = nullptr);
    // A drag still under way when the tab goes away is stored like an ended one.
    ~NightShiftSettingsModel() override;

    const NightShiftSchedule& schedule() const { return m_schedule; }
    QStringList modeTitles() const;
    int modeIndex() const { return int(m_schedule.mode); }
    QString modeTitle() const { return NightShiftSchedule::rawValue(m_schedule.mode); }
    bool isCustom() const { return m_schedule.mode == NightShiftSchedule::ScheduleMode::custom; }
    // The custom range's hours, 22 and 7 without a range.
    int startHour() const;
    int endHour() const;
    int transitionDuration() const { return int(m_schedule.transitionDuration); }
    bool applyToAllDisplays() const { return m_schedule.applyToAllDisplays; }

    Q_INVOKABLE void chooseMode(int index);
    Q_INVOKABLE void chooseStartHour(int hour);
    Q_INVOKABLE void chooseEndHour(int hour);
    void setApplyToAllDisplays(bool value);
    // A drag of the duration slider: changes the shown value only.
    Q_INVOKABLE void dragDuration(double x, double width);
    // The end of the drag, however it ends, stores the schedule.
    Q_INVOKABLE void endDurationDrag();

    // Stores the schedule and hands it to the colour-temperature controller.
    void saveSchedule();

signals:
    void scheduleChanged();

private:
    TimeRange& customRange();

    NightShiftSchedule m_schedule;
    bool m_dragUnsaved = false;
};

}  // namespace dovra
