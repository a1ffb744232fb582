#pragma once

#include <optional>

#include "platform/DisplayServices.h"

namespace dovra {

// The built-in panel's backlight.
class PanelBrightness {
public:
    virtual ~PanelBrightness() = default;
    // False when there is no panel backlight to drive at all.
    virtual bool isAvailable() = 0;
    // Sets the panel of `displayId` to `level` (0-1). False when refused.
    virtual bool setBrightness(DisplayId displayId, double level) = 0;
    // The panel's level now (0-1), as its backlight reports it; none when it
    // cannot be read.
    virtual std::optional<double> brightness(DisplayId displayId) = 0;
};

}  // namespace dovra
