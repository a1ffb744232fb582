/*
 * Keeps the profile list and the active profile, mirrors each list change to SettingsManager, and
 * drives the brightness and colour-temperature controllers when a profile is applied. Each list
 * change builds a new vector and goes through setProfiles and then saveProfiles, so
 * profilesChanged fires once per change. applyProfile either pushes a profile's per-display
 * settings or, when it has none, captures the current state into it; both paths end by recording
 * the active profile and its id. Checks from the timer, the debounced display observer and the
 * power callback each run as a spawned coroutine, and only if this manager still exists when its
 * turn comes.
 */
#include "automation/ProfileManager.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "core/Async.h"
#include "core/Debouncer.h"
#include "core/NotificationCenter.h"
#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {

// Read through the context's clock so that tests can fix the time used for the createdAt and
// modifiedAt stamps.
Date now() { return AppContext::current().clock().now(); }

// Only the canonical 8-4-4-4-12 form counts; braces or other spellings are not a stored identifier.
std::optional<QUuid> parseUuid(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // Only text shaped like what storeActiveProfileId writes reaches QUuid::fromString, which
    // would also take other spellings.
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    return QUuid::fromString(text);
}

}  // namespace

ProfileManager::ProfileManager() {
    loadProfiles();
    setupDisplayObserver();
    setupPowerSourceObserver();
    startAutoActivationTimer();
}

ProfileManager::~ProfileManager() = default;

ProfileManager& ProfileManager::shared() { return AppContext::current().instance<ProfileManager>(); }

void ProfileManager::setAutoActivationEnabled(bool enabled) {
    if (m_autoActivationEnabled == enabled) return;
    m_autoActivationEnabled = enabled;
    emit autoActivationEnabledChanged();
}

// --- loading and storing ---

void ProfileManager::loadProfiles() {
    SettingsManager& settings = SettingsManager::shared();
    std::vector<Profile> loaded = settings.loadProfiles();
    // An empty load leads to the built-in profiles, which are written back at once so that the
    // next start loads them.
    if (loaded.empty()) {
        // The built-ins are stored over the old value; an unreadable one is kept aside first.
        settings.backUpUnreadableProfiles();
        setProfiles(Profile::defaultProfiles());
        saveProfiles();
    } else {
        setProfiles(std::move(loaded));
    }

    // The stored active id is restored only if it parses and still names a profile in the list;
    // otherwise no profile is active and nothing is emitted.
    const std::optional<QString> text = settings.defaults().stringValue(keys::activeProfileId);
    if (!text) return;
    const std::optional<QUuid> id = parseUuid(*text);
    if (!id) return;
    const int index = indexOf(*id);
    if (index >= 0) setActiveProfile(m_profiles[size_t(index)]);
}

void ProfileManager::saveProfiles() { SettingsManager::shared().saveProfiles(m_profiles); }

void ProfileManager::setProfiles(std::vector<Profile> profiles) {
    m_profiles = std::move(profiles);
    emit profilesChanged();
}

void ProfileManager::setActiveProfile(std::optional<Profile> profile) {
    m_activeProfile = std::move(profile);
    emit activeProfileChanged();
}

void ProfileManager::storeActiveProfileId(const QUuid& id) {
    SettingsManager::shared().defaults().setString(keys::activeProfileId,
                                                   id.toString(QUuid::WithoutBraces).toUpper());
}

int ProfileManager::indexOf(const QUuid& id) const {
    for (size_t i = 0; i < m_profiles.size(); ++i)
        if (m_profiles[i].id == id) return int(i);
    return -1;
}

// --- applying ---

QCoro::Task<> ProfileManager::applyProfile(Profile profile) {
    // The display list is taken once, so displays that come or go during the awaits below are not
    // seen by this call.
    const std::vector<Display> displays = DisplayManager::shared().displays();

    if (!profile.displaySettings.empty()) {
        BrightnessController& brightness = BrightnessController::shared();
        ColorTemperatureController& colour = ColorTemperatureController::shared();
        for (const Display& display : displays) {
            // Displays are matched by persistent id; a connected display with no entry in the
            // profile is left as it is.
            const std::optional<DisplaySettings> entry = profile.settings(display.persistentId());
            if (!entry) continue;
            co_await brightness.setBrightness(display, entry->brightness);
            if (entry->contrast) co_await brightness.setContrast(display, *entry->contrast);
            co_await colour.setTemperature(display, entry->colorTemperature);
            // Night shift is switched without a display argument, so with several matching
            // displays the flag of the last one in the list is what remains.
            if (entry->nightShiftEnabled)
                co_await colour.enable();
            else
                co_await colour.disable();
        }
        co_await quickDimStepAndActivate(std::move(profile));
        co_return;
    }

    // Reached only for a profile with no display settings; with no display connected it falls
    // through to quick dim and activation alone.
    if (!displays.empty()) {
        // A profile without settings takes the current state instead of changing anything.
        co_await updateProfileWithCurrentSettings(profile);
        // Looked up again because updateProfileWithCurrentSettings stored its own copy; a profile
        // not in the list leaves none active, yet its id is still stored.
        const int index = indexOf(profile.id);
        setActiveProfile(index >= 0 ? std::optional<Profile>(m_profiles[size_t(index)]) : std::nullopt);
        storeActiveProfileId(profile.id);
        co_return;
    }

    co_await quickDimStepAndActivate(std::move(profile));
}

QCoro::Task<> ProfileManager::quickDimStepAndActivate(Profile profile) {
    BrightnessController& brightness = BrightnessController::shared();
    // Quick dim is a toggle, so it is flipped only when its state differs from the profile's.
    if (profile.quickDimEnabled != brightness.quickDimEnabled()) co_await brightness.toggleQuickDim();
    const QUuid id = profile.id;
    setActiveProfile(std::move(profile));
    storeActiveProfileId(id);
}

// --- capturing ---

DisplaySettings ProfileManager::captureSettings(const Display& display) const {
    const BrightnessController& brightness = BrightnessController::shared();
    const ColorTemperatureController& colour = ColorTemperatureController::shared();
    const QString key = display.persistentId();
    DisplaySettings settings;
    settings.displayId = key;
    settings.brightness = brightness.brightness(display);
    // A display with no recorded contrast is captured at kDefaultLevel (75); any value is clamped
    // to 0...100, so 130 is captured as 100.
    settings.contrast = std::clamp<qint64>(brightness.displayContrast().value(key, kDefaultLevel), 0, 100);
    // Clamped between the controller's minimum and neutral temperatures, so a display reporting
    // more than neutral is stored as neutral.
    settings.colorTemperature =
        std::clamp<qint64>(colour.temperature(display), ColorTemperatureController::kMinimumTemperature,
                           ColorTemperatureController::kNeutralTemperature);
    settings.nightShiftEnabled = colour.isEnabled();
    return settings;
}

QCoro::Task<Profile> ProfileManager::createProfile(QString name) {
    const std::vector<Display> displays = DisplayManager::shared().displays();
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    for (const Display& display : displays) profile.displaySettings.push_back(captureSettings(display));
    profile.quickDimEnabled = BrightnessController::shared().quickDimEnabled();
    profile.createdAt = now();
    profile.modifiedAt = profile.createdAt;

    // The new profile is appended to a copy so that the list is replaced, signalled and stored in
    // one step.
    std::vector<Profile> updated = m_profiles;
    updated.push_back(profile);
    setProfiles(std::move(updated));
    saveProfiles();
    co_return profile;
}

QCoro::Task<> ProfileManager::updateProfileWithCurrentSettings(Profile profile) {
    const int index = indexOf(profile.id);
    // An id not in the list makes this a no-op: nothing is captured, replaced or stored.
    if (index < 0) co_return;
    const std::vector<Display> displays = DisplayManager::shared().displays();

    profile.modifiedAt = now();
    for (const Display& display : displays) profile.updateSettings(captureSettings(display), now());
    profile.quickDimEnabled = BrightnessController::shared().quickDimEnabled();

    std::vector<Profile> updated = m_profiles;
    updated[size_t(index)] = std::move(profile);
    setProfiles(std::move(updated));
    saveProfiles();
}

// --- editing ---

template <typename Edit>
void ProfileManager::editProfile(const QUuid& id, Edit edit) {
    const int index = indexOf(id);
    if (index < 0) return;
    std::vector<Profile> updated = m_profiles;
    Profile& profile = updated[size_t(index)];
    edit(profile);
    profile.modifiedAt = now();
    setProfiles(std::move(updated));
    saveProfiles();
}

void ProfileManager::renameProfile(const QUuid& id, const QString& name) {
    editProfile(id, [&](Profile& profile) { profile.name = name; });
}

void ProfileManager::addTrigger(const AutoActivationTrigger& trigger, const QUuid& profileId) {
    editProfile(profileId, [&](Profile& profile) { profile.triggers.push_back(trigger); });
}

void ProfileManager::removeTrigger(const QUuid& triggerId, const QUuid& profileId) {
    editProfile(profileId, [&](Profile& profile) {
        // Every trigger with that id is removed; an unknown trigger id still stamps modifiedAt and
        // saves the list.
        std::erase_if(profile.triggers,
                      [&](const AutoActivationTrigger& trigger) { return trigger.id == triggerId; });
    });
}

// --- auto-activation ---

void ProfileManager::setupDisplayObserver() {
    // Made once and parented to this manager; a burst of display notifications within 2 s leads to
    // a single check.
    if (!m_displayChangeDebouncer) {
        m_displayChangeDebouncer = new Debouncer(
            std::chrono::milliseconds(kDisplayChangeDelayMs),
            [this] { spawnIfAlive(this, [this] { return checkAutoActivation(); }); }, this);
    }
    if (m_displayObserverToken) return;
    // Bound to this object's life through the context argument.
    m_displayObserverToken = AppContext::current().notificationCenter().addObserver(
        notifications::displaysDidChange, this,
        [this](const Notification&) { m_displayChangeDebouncer->trigger(); });
}

void ProfileManager::setupPowerSourceObserver() {
    PowerSources* sources = AppContext::current().platform().powerSources.get();
    if (!sources) return;
    // The callback is held outside this object, so it tests a weak pointer before spawning a
    // check.
    QPointer<ProfileManager> weak(this);
    m_observesPowerSources = sources->setChangeCallback([weak] {
        if (!weak) return;
        spawnIfAlive(weak.data(), [manager = weak.data()] { return manager->checkAutoActivation(); });
    });
}

void ProfileManager::startAutoActivationTimer() {
    delete m_autoActivationTimer;
    m_autoActivationTimer = new QTimer(this);
    m_autoActivationTimer->setInterval(kAutoActivationIntervalMs);
    connect(m_autoActivationTimer, &QTimer::timeout, this,
            [this] { spawnIfAlive(this, [this] { return checkAutoActivation(); }); });
    m_autoActivationTimer->start();
}

bool ProfileManager::triggerMatches(const AutoActivationTrigger& trigger, const QSet<QString>& connected,
                                    const QDateTime& now, bool onBattery) {
    switch (trigger.type) {
        case AutoActivationTrigger::TriggerType::connectedDisplays: {
            // A trigger without a condition for its type always matches; likewise a timeOfDay
            // trigger without a time range.
            if (!trigger.requiredDisplayIds) return true;
            const QSet<QString>& required = *trigger.requiredDisplayIds;
            // A quick reject: with {A, B} required and only {A} connected, 1 < 2 gives false;
            // extra connected displays never prevent a match.
            if (connected.size() < required.size()) return false;
            return std::all_of(required.begin(), required.end(),
                               [&](const QString& key) { return connected.contains(key); });
        }
        case AutoActivationTrigger::TriggerType::timeOfDay:
            return !trigger.timeRange || trigger.timeRange->contains(now);
        case AutoActivationTrigger::TriggerType::powerSource:
            return !trigger.requiresBattery || *trigger.requiresBattery == onBattery;
    }
    return false;
}

QCoro::Task<> ProfileManager::checkAutoActivation() {
    if (!m_autoActivationEnabled) co_return;
    const QSet<QString> connected = DisplayManager::shared().connectedDisplayIds();
    const QDateTime current = AppContext::current().clock().nowDateTime();
    const bool onBattery = isOnBatteryPower();

    // Profiles are checked in list order and the first whose triggers all match is applied.
    for (const Profile& profile : m_profiles) {
        if (profile.triggers.empty()) continue;
        const bool allMatch = std::all_of(profile.triggers.begin(), profile.triggers.end(),
                                          [&](const AutoActivationTrigger& trigger) {
                                              return triggerMatches(trigger, connected, current, onBattery);
                                          });
        if (!allMatch) continue;
        // The active profile is skipped rather than ending the loop, so a later matching profile
        // can still be applied.
        if (m_activeProfile && m_activeProfile->id == profile.id) continue;
        // The copy outlives any change of the list while the application runs.
        co_await applyProfile(profile);
        co_return;
    }
}

bool ProfileManager::isOnBatteryPower() const {
    PowerSources* port = AppContext::current().platform().powerSources.get();
    // No power-source service or no readable list counts as not on battery.
    if (!port) return false;
    const std::optional<std::vector<QVariantMap>> sources = port->sources();
    if (!sources) return false;
    for (const QVariantMap& description : *sources) {
        const QVariant type = description.value(powersource::typeKey);
        // Entries whose type is not the internal-battery string are skipped, and so is a battery
        // whose state is not a string.
        if (type.typeId() != QMetaType::QString || type.toString() != powersource::internalBatteryType)
            continue;
        const QVariant state = description.value(powersource::stateKey);
        if (state.typeId() != QMetaType::QString) continue;
        return state.toString() == powersource::batteryPowerValue;
    }
    return false;
}

}  // namespace dovra
