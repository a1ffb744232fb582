#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/DisplayServices.h"

namespace dovra {

// One display's transfer tables: the output level (normally 0-1) for each of
// the 256 input levels of each channel.
struct GammaTable {
    static constexpr int kSize = 256;
    std::array<float, kSize> red{};
    std::array<float, kSize> green{};
    std::array<float, kSize> blue{};
    bool operator==(const GammaTable&) const = default;
};

// A display's ramp exactly as the platform holds it: per channel the same
// number of 16-bit levels (the hardware's ramp length, not always 256). Kept so
// that a calibration can be written back without a round trip through 256 values.
struct RawGammaRamp {
    std::vector<uint16_t> red;
    std::vector<uint16_t> green;
    std::vector<uint16_t> blue;
    size_t size() const { return red.size(); }
    bool operator==(const RawGammaRamp&) const = default;
};

class GammaTables {
public:
    virtual ~GammaTables() = default;
    // The display's ramp as the platform holds it, and the same ramp as 256
    // entries. False when it cannot be read (no such display, or no ramp: an
    // output that no CRTC drives). Whether it can be an original is the
    // caller's to judge.
    virtual bool read(DisplayId id, GammaTable& table, RawGammaRamp& ramp) = 0;
    // The length of the display's ramp; 0 when it has none.
    virtual size_t rampSize(DisplayId id) = 0;
    // False when the platform refuses the write. The table is resampled to the ramp's length.
    virtual bool write(DisplayId id, const GammaTable& table) = 0;
    // Writes a ramp as read, unchanged; resampled only when the display's ramp
    // length is no longer the ramp's. False when the platform refuses it.
    virtual bool writeRamp(DisplayId id, const RawGammaRamp& ramp) = 0;
};

}  // namespace dovra
