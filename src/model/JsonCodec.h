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

std::optional<QByteArray> encodeProfiles(const std::vector<Profile>& profiles);
std::optional<std::vector<Profile>> decodeProfiles(const QByteArray& bytes);

std::optional<QByteArray> encodeSchedule(const NightShiftSchedule& schedule);
std::optional<NightShiftSchedule> decodeSchedule(const QByteArray& bytes);

// The flat array alternating action text and binding object.
std::optional<QByteArray> encodeHotkeys(const hotkeys::HotkeyMap& map);
std::optional<hotkeys::HotkeyMap> decodeHotkeys(const QByteArray& bytes);

}  // namespace dovra::json
