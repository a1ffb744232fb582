#pragma once

#include <QString>

#include <optional>

#include "platform/Platform.h"

namespace dovra {

// The real adapters of every port that the engine needs on an X11 desktop.
// Absent, with the reason, when there is no X display to work with.
std::optional<Platform> makeLinuxPlatform(QString* error);

}  // namespace dovra
