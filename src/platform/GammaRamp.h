#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/GammaTables.h"

namespace dovra {

// Conversions between the 256 float levels of a GammaTable channel and a
// hardware ramp of 16-bit levels whose length the hardware decides.
struct GammaRamp {
    using Channel = std::array<float, GammaTable::kSize>;

    // `values` linearly interpolated onto `size` points spanning the same range
    // (first to first, last to last). An empty input gives zeros.
    static std::vector<double> resample(std::span<const double> values, size_t size);
    // A ramp of 16-bit levels as 256 levels in 0-1.
    static Channel fromLevels(std::span<const uint16_t> levels);
    // 256 levels as a ramp of `size` 16-bit levels: clamped to 0-1 (NaN as 0), scaled to 65535, rounded.
    static std::vector<uint16_t> toLevels(const Channel& channel, size_t size);

    // A whole ramp as a 256-entry table.
    static GammaTable toTable(const RawGammaRamp& ramp);
    // The ramp itself when it has `size` levels, else resampled onto `size` levels.
    static RawGammaRamp resized(const RawGammaRamp& ramp, size_t size);
    // The straight ramp of `size` levels: from 0 to 65535 in equal steps, rounded.
    static RawGammaRamp identity(size_t size);

    // Whether a ramp, kept or read, can be a display's original: every channel
    // of the same, non-zero length, never decreasing, rising (its first level at
    // most half of its top) and reaching at least 1/8 of full scale. Taken as the
    // original, an all-zero, inverted or nearly black ramp would turn every
    // dimming and the restore at quit into black, and a flat one into a single
    // colour with no picture.
    static bool isPlausibleOriginal(const RawGammaRamp& ramp);
};

}  // namespace dovra
