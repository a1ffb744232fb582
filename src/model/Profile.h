#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

#include "core/Date.h"
#include "model/AutoActivationTrigger.h"
#include "model/DisplaySettings.h"

namespace dovra {

// A named set of per-display settings with a Quick Dim state and the triggers
// that activate it. Equality compares every field; hashing uses `id` alone.
struct Profile {
    QUuid id;
    QString name;
    std::vector<DisplaySettings> displaySettings;
    bool quickDimEnabled = false;
    std::vector<AutoActivationTrigger> triggers;
    Date createdAt = 0;
    Date modifiedAt = 0;

    // The first entry for the persistent key, if any.
    std::optional<DisplaySettings> settings(const QString& displayId) const;
    // Replaces the first entry with the same key in place, else appends; then
    // sets modifiedAt to `now`.
    void updateSettings(const DisplaySettings& settings, Date now);

    // "Work", "Movie" and "Night" (22:00-07:00 time trigger). Made on first use
    // with the current context's clock; the same list, ids and dates on every later use.
    static const std::vector<Profile>& defaultProfiles();

    bool operator==(const Profile&) const = default;
};

inline size_t qHash(const Profile& profile, size_t seed = 0) { return qHash(profile.id, seed); }

}  // namespace dovra
