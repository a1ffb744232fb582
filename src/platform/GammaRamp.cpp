/*
 * Converts between the hardware's 16-bit ramp levels, of whatever length, and the 256 float levels
 * of a GammaTable. Every change of length goes through resample. Reads divide by 65535; writes
 * clamp to 0-1 first and round. isPlausibleOriginal decides whether a ramp may be taken as a
 * display's original.
 */
#include "platform/GammaRamp.h"

#include <algorithm>
#include <cmath>

namespace dovra {

namespace {

// The top 16-bit level, so dividing by it maps 0 to 0.0 and 65535 to 1.0 exactly.
constexpr double kMaxLevel = 65535.0;
// The lowest top level a plausible original reaches: 1/8 of full scale.
constexpr uint16_t kLowestTopLevel = 65536 / 8;

}  // namespace

std::vector<double> GammaRamp::resample(std::span<const double> values, size_t size) {
    std::vector<double> out(size, 0.0);
    if (values.empty()) return out;
    const size_t last = values.size() - 1;
    for (size_t i = 0; i < size; ++i) {
        // Exact at both ends: i = size - 1 lands on `last` with no rounding.
        const double position = size > 1 ? double(i) * double(last) / double(size - 1) : 0.0;
        // With 4 values (last = 3) onto 7 points, i = 3 gives position 1.5: low 1, high 2,
        // fraction 0.5, the midpoint. At i = 6 the position is 3.0, and the min keeps high at 3,
        // not past the end. A size of 1 gives the first value.
        const size_t low = std::min(size_t(position), last);
        const size_t high = std::min(low + 1, last);
        const double fraction = position - double(low);
        out[i] = values[low] + (values[high] - values[low]) * fraction;
    }
    return out;
}

GammaRamp::Channel GammaRamp::fromLevels(std::span<const uint16_t> levels) {
    Channel channel{};
    // Equal lengths are scaled point by point, with no interpolation.
    if (levels.size() == channel.size()) {
        for (size_t i = 0; i < channel.size(); ++i) channel[i] = float(levels[i] / kMaxLevel);
        return channel;
    }
    // Other lengths, 1024 levels for example, are scaled to 0-1 first and then resampled onto 256
    // points.
    std::vector<double> scaled(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) scaled[i] = levels[i] / kMaxLevel;
    const std::vector<double> resampled = resample(scaled, channel.size());
    for (size_t i = 0; i < channel.size(); ++i) channel[i] = float(resampled[i]);
    return channel;
}

std::vector<uint16_t> GammaRamp::toLevels(const Channel& channel, size_t size) {
    const auto clamped = [](double v) {
        return v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0);
    };  // NaN fails both tests
    std::vector<uint16_t> levels(size);
    if (size == channel.size()) {
        // For example 0.5 * 65535 = 32767.5, which lround rounds away from zero to 32768.
        for (size_t i = 0; i < size; ++i) levels[i] = uint16_t(std::lround(clamped(channel[i]) * kMaxLevel));
        return levels;
    }
    // Clamped before resampling, so that one NaN cannot spread to its neighbours.
    std::vector<double> values(channel.size());
    for (size_t i = 0; i < channel.size(); ++i) values[i] = clamped(channel[i]);
    // Interpolating between values already in 0-1 stays in 0-1, so the conversion below cannot
    // exceed 65535.
    values = resample(values, size);
    for (size_t i = 0; i < size; ++i) levels[i] = uint16_t(std::lround(values[i] * kMaxLevel));
    return levels;
}

GammaTable GammaRamp::toTable(const RawGammaRamp& ramp) {
    GammaTable table;
    table.red = fromLevels(ramp.red);
    table.green = fromLevels(ramp.green);
    table.blue = fromLevels(ramp.blue);
    return table;
}

RawGammaRamp GammaRamp::resized(const RawGammaRamp& ramp, size_t size) {
    // Works in level units directly, with no 0-1 scaling. Each channel is resampled on its own, so
    // channels of unequal lengths all come out at `size`.
    if (ramp.red.size() == size && ramp.green.size() == size && ramp.blue.size() == size) return ramp;
    const auto channel = [size](const std::vector<uint16_t>& levels) {
        const std::vector<double> values(levels.begin(), levels.end());
        const std::vector<double> out = resample(values, size);
        std::vector<uint16_t> result(size);
        for (size_t i = 0; i < size; ++i) result[i] = uint16_t(std::lround(out[i]));
        return result;
    };
    return {channel(ramp.red), channel(ramp.green), channel(ramp.blue)};
}

RawGammaRamp GammaRamp::identity(size_t size) {
    std::vector<uint16_t> levels(size);
    for (size_t i = 0; i < size; ++i)
        levels[i] = size > 1 ? uint16_t(std::lround(double(i) * kMaxLevel / double(size - 1))) : 0;
    return {levels, levels, levels};
}

bool GammaRamp::isPlausibleOriginal(const RawGammaRamp& ramp) {
    // The length is taken from red, so green and blue must match it. Checking the size first keeps
    // back() off an empty channel. With the top at 8192, a first level of 4096 passes and 4097
    // fails, because 8192 / 2 = 4096.
    const auto plausible = [size = ramp.size()](const std::vector<uint16_t>& levels) {
        return size > 0 && levels.size() == size && levels.back() >= kLowestTopLevel &&
               levels.front() <= levels.back() / 2 && std::is_sorted(levels.begin(), levels.end());
    };
    return plausible(ramp.red) && plausible(ramp.green) && plausible(ramp.blue);
}

}  // namespace dovra
