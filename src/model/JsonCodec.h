#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

#include "model/Hotkey.h"
#include "model/NightShiftSchedule.h"
#include "model/Profile.h"

namespace dovra::json {

// The stored JSON forms. Writers give keys in field order with no white space;
// readers take any key order, ignore unknown keys, treat a missing or null
// optional as absent, and reject the whole value when any required field is
// missing, null or of the wrong type. An encoder gives nothing when the value
// cannot be written so that it reads back (a date that is not finite).
// Containers nested deeper than kMaxJsonDepth (core/JsonDocument.h) are
// unreadable; no stored form comes near that depth.

std::optional<QByteArray> encodeProfiles(const std::vector<Profile>& profiles);
std::optional<std::vector<Profile>> decodeProfiles(const QByteArray& bytes);

// One trigger or one display's settings, as they appear inside a profile.
std::optional<QByteArray> encodeTrigger(const AutoActivationTrigger& trigger);
std::optional<AutoActivationTrigger> decodeTrigger(const QByteArray& bytes);
std::optional<QByteArray> encodeDisplaySettings(const DisplaySettings& settings);
std::optional<DisplaySettings> decodeDisplaySettings(const QByteArray& bytes);

std::optional<QByteArray> encodeSchedule(const NightShiftSchedule& schedule);
std::optional<NightShiftSchedule> decodeSchedule(const QByteArray& bytes);

// The flat array alternating action text and binding object.
std::optional<QByteArray> encodeHotkeys(const hotkeys::HotkeyMap& map);
std::optional<hotkeys::HotkeyMap> decodeHotkeys(const QByteArray& bytes);

}  // namespace dovra::json
