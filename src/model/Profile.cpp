/*
 * Looks up and replaces a profile's per-display settings by display key, and builds the built-in
 * profiles once per process, using the current context's clock when one exists and the system
 * clock otherwise.
 */
#include "model/Profile.h"

#include <algorithm>

#include "platform/AppContext.h"

namespace dovra {

std::optional<DisplaySettings> Profile::settings(const QString& displayId) const {
    for (const auto& entry : displaySettings)
        if (entry.displayId == displayId) return entry;
    return std::nullopt;
}

void Profile::updateSettings(const DisplaySettings& settings, Date now) {
    // Matching is on displayId alone, so only the first entry with that key is replaced;
    // modifiedAt changes whether an entry is replaced or appended.
    auto it = std::find_if(displaySettings.begin(), displaySettings.end(), [&](const DisplaySettings& entry) {
        return entry.displayId == settings.displayId;
    });
    if (it != displaySettings.end())
        *it = settings;
    else
        displaySettings.push_back(settings);
    modifiedAt = now;
}

namespace {

std::vector<Profile> makeDefaultProfiles() {
    SystemClock systemClock;
    // Without a current context, the local system clock supplies the dates.
    const Clock& clock = AppContext::hasCurrent() ? AppContext::current().clock() : systemClock;
    auto make = [&](const QString& name) {
        Profile profile;
        profile.id = QUuid::createUuid();
        profile.name = name;
        profile.createdAt = clock.now();
        profile.modifiedAt = clock.now();
        return profile;
    };
    Profile work = make(QStringLiteral("Work"));
    Profile movie = make(QStringLiteral("Movie"));
    Profile night = make(QStringLiteral("Night"));
    AutoActivationTrigger trigger;
    trigger.id = QUuid::createUuid();
    trigger.type = AutoActivationTrigger::TriggerType::timeOfDay;
    // Only Night gets a trigger: a time-of-day range from 22:00 to 07:00, which wraps past
    // midnight.
    trigger.timeRange = TimeRange{{22, 0}, {7, 0}};
    night.triggers.push_back(trigger);
    return {work, movie, night};
}

}  // namespace

const std::vector<Profile>& Profile::defaultProfiles() {
    // Made once per process, so the identifiers and dates stay the same on every use.
    static const std::vector<Profile> profiles = makeDefaultProfiles();
    return profiles;
}

}  // namespace dovra
