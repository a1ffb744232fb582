#pragma once

#include <QString>

#include <optional>

#include "platform/Platform.h"

namespace dovra {

class XDisplayIdentity;

// The real adapters of every port that the engine needs on an X11 desktop, on
// `display` (the one DISPLAY names). Absent, with the reason, when there is no
// X display to work with.
std::optional<Platform> makeLinuxPlatform(const XDisplayIdentity& display, QString* error);

}  // namespace dovra
