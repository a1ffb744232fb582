#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "model/AutoActivationTrigger.h"
#include "model/Display.h"
#include "model/DisplaySettings.h"
#include "model/Profile.h"

class QTimer;

namespace dovra {

class Debouncer;

// Owns the user's profiles: loads and stores them, applies one to the connected
// displays, captures the current state into one, and activates profiles
// automatically when all of their triggers match (checked every 60 s, 2 s after a
// burst of display changes, and on every power-source change).
class ProfileManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool autoActivationEnabled READ autoActivationEnabled WRITE setAutoActivationEnabled NOTIFY
                   autoActivationEnabledChanged)
public:
    ProfileManager();
    ~ProfileManager() override;

    static ProfileManager& shared();

    static constexpr qint64 kDefaultLevel = 75;
    static constexpr int kAutoActivationIntervalMs = 60'000;
    static constexpr int kDisplayChangeDelayMs = 2'000;

    const std::vector<Profile>& profiles() const { return m_profiles; }
    // A copy of the profile applied last, as it was then (or the one restored at start).
    const std::optional<Profile>& activeProfile() const { return m_activeProfile; }
    bool autoActivationEnabled() const { return m_autoActivationEnabled; }
    void setAutoActivationEnabled(bool enabled);

    QCoro::Task<> applyProfile(Profile profile);
    QCoro::Task<Profile> createProfile(QString name);
    QCoro::Task<> updateProfileWithCurrentSettings(Profile profile);
    void renameProfile(const QUuid& id, const QString& name);
    void addTrigger(const AutoActivationTrigger& trigger, const QUuid& profileId);
    void removeTrigger(const QUuid& triggerId, const QUuid& profileId);

    // One auto-activation check: applies at most one profile.
    QCoro::Task<> checkAutoActivation();
    // True only when the first internal battery that reports a state runs on battery.
    bool isOnBatteryPower() const;

    // The check sources (the timer and the display-change debouncer are reachable for tests).
    void setupDisplayObserver();
    void startAutoActivationTimer();
    QTimer* autoActivationTimer() const { return m_autoActivationTimer; }
    Debouncer* displayChangeDebouncer() const { return m_displayChangeDebouncer; }
    // Whether power-source changes start checks on this platform.
    bool observesPowerSources() const { return m_observesPowerSources; }

signals:
    void profilesChanged();
    void activeProfileChanged();
    void autoActivationEnabledChanged();

private:
    void loadProfiles();
    void setupPowerSourceObserver();
    void saveProfiles();
    void setProfiles(std::vector<Profile> profiles);
    void setActiveProfile(std::optional<Profile> profile);
    void storeActiveProfileId(const QUuid& id);
    QCoro::Task<> quickDimStepAndActivate(Profile profile);
    DisplaySettings captureSettings(const Display& display) const;
    int indexOf(const QUuid& id) const;
    // Changes the first profile with `id` (none: nothing), stamps modifiedAt and stores the list.
    template <typename Edit>
    void editProfile(const QUuid& id, Edit edit);
    static bool triggerMatches(const AutoActivationTrigger& trigger, const QSet<QString>& connected,
                               const QDateTime& now, bool onBattery);

    std::vector<Profile> m_profiles;
    std::optional<Profile> m_activeProfile;
    bool m_autoActivationEnabled = true;
    QTimer* m_autoActivationTimer = nullptr;
    Debouncer* m_displayChangeDebouncer = nullptr;
    int m_displayObserverToken = 0;
    bool m_observesPowerSources = false;
};

}  // namespace dovra
