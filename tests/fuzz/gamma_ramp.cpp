// Conversions between a display's CRTC ramp (16-bit levels, any length the
// hardware reports) and the 256 levels the gamma service works with.

#include <cmath>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "platform/GammaRamp.h"

using dovra::GammaRamp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // First two bytes: the length of the ramp to make; the rest: 16-bit levels.
    const size_t target = (size_t(data[0]) | size_t(data[1]) << 8) % 4097;
    std::vector<uint16_t> levels((size - 2) / 2);
    if (!levels.empty()) std::memcpy(levels.data(), data + 2, levels.size() * 2);

    const GammaRamp::Channel channel = GammaRamp::fromLevels(levels);
    for (float v : channel) FUZZ_CHECK(v >= 0.0f && v <= 1.0f);
    const std::vector<uint16_t> ramp = GammaRamp::toLevels(channel, target);
    FUZZ_CHECK(ramp.size() == target);
    if (levels.size() == channel.size()) FUZZ_CHECK(GammaRamp::toLevels(channel, levels.size()) == levels);

    std::vector<double> values(levels.begin(), levels.end());
    const std::vector<double> resampled = GammaRamp::resample(values, target);
    FUZZ_CHECK(resampled.size() == target);
    if (!values.empty() && target > 0) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        for (double v : resampled) FUZZ_CHECK(v >= *low - 1e-9 && v <= *high + 1e-9);
        FUZZ_CHECK(resampled.front() == values.front());
        if (target > 1) FUZZ_CHECK(std::fabs(resampled.back() - values.back()) <= 1e-9 * (1 + *high));
    }

    // The same bytes as float levels, not-a-number and infinities included.
    GammaRamp::Channel floats{};
    std::memcpy(floats.data(), data + 2, std::min(size - 2, sizeof(floats)));
    const std::vector<uint16_t> clamped = GammaRamp::toLevels(floats, GammaRamp::Channel().size());
    for (size_t i = 0; i < clamped.size(); ++i)
        if (std::isnan(floats[i])) FUZZ_CHECK(clamped[i] == 0);
    return 0;
}
