#pragma once

#include <array>
#include <cstdint>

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

class GammaTables {
public:
    virtual ~GammaTables() = default;
    // False when the display's table cannot be read.
    virtual bool read(DisplayId id, GammaTable& table) = 0;
    // False when the platform refuses the write.
    virtual bool write(DisplayId id, const GammaTable& table) = 0;
};

}  // namespace dovra
