/*
 * Tests GammaRamp's conversions between float channels of 256 values in 0..1, vectors of 16-bit
 * levels at hardware length, and RawGammaRamp triples. resample maps a vector linearly onto a new
 * length, toLevels resamples a channel and scales it to 0..65535 with clamping and rounding, and
 * fromLevels goes back to 256 floats. identity, resized, toTable and isPlausibleOriginal are also
 * covered; the last one is the rule the originals store applies on load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/GammaRamp.h"

using namespace dovra;

namespace {

// A linear channel from 0 at the first entry to 1 at entry 255.
GammaRamp::Channel identity() {
    GammaRamp::Channel channel{};
    for (size_t i = 0; i < channel.size(); ++i) channel[i] = float(i) / 255.0f;
    return channel;
}

// Output i reads input position i*(n-1)/(size-1). For {0,1,0} stretched to 5, output 1 reads
// position 0.5, which gives 0.5. One input value repeats, one output value takes the first input,
// empty input gives zeros, and size 0 gives an empty vector.
TEST(GammaRampResample, InterpolatesLinearlyBetweenTheEnds) {
    const struct {
        const char* what;
        std::vector<double> in;
        size_t size;
        std::vector<double> expected;
    } cases[] = {
        {"same size is a copy", {0.0, 0.3, 1.0}, 3, {0.0, 0.3, 1.0}},
        {"two points stretched", {0.0, 1.0}, 5, {0.0, 0.25, 0.5, 0.75, 1.0}},
        {"shrunk onto every other point", {0.0, 0.1, 0.4, 0.9, 1.0}, 3, {0.0, 0.4, 1.0}},
        {"between points", {0.0, 1.0, 0.0}, 5, {0.0, 0.5, 1.0, 0.5, 0.0}},
        {"one point repeats", {0.7}, 4, {0.7, 0.7, 0.7, 0.7}},
        {"one point out takes the first", {0.2, 0.9}, 1, {0.2}},
        {"nothing in gives zeros", {}, 3, {0.0, 0.0, 0.0}},
        {"nothing out", {0.5, 1.0}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = GammaRamp::resample(c.in, c.size);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << "at " << i;
    }
}

// Both ends are compared exactly, not within a tolerance. The input is a power curve with exponent
// 2.2, so the output must also stay non-decreasing at every length, including 17 in and 2 out.
TEST(GammaRampResample, KeepsBothEndsExactForHardwareSizes) {
    for (size_t from : {256u, 1024u, 4096u, 17u}) {
        for (size_t to : {256u, 1024u, 4096u, 2u}) {
            std::vector<double> in(from);
            for (size_t i = 0; i < from; ++i) in[i] = std::pow(double(i) / double(from - 1), 2.2);
            const auto out = GammaRamp::resample(in, to);
            EXPECT_EQ(out.front(), in.front()) << from << " -> " << to;
            EXPECT_EQ(out.back(), in.back()) << from << " -> " << to;
            for (size_t i = 1; i < to; ++i) ASSERT_LE(out[i - 1], out[i]) << "not monotonic at " << i;
        }
    }
}

// All 65536 levels are covered, 256 at a time. Going through floats and back at 256 must return
// every level unchanged.
TEST(GammaRampLevels, EverySixteenBitLevelSurvivesTheRoundTripAt256) {
    std::vector<uint16_t> levels(256);
    for (uint32_t start = 0; start < 65536; start += 256) {
        for (uint32_t i = 0; i < 256; ++i) levels[i] = uint16_t(start + i);
        const auto back = GammaRamp::toLevels(GammaRamp::fromLevels(levels), 256);
        ASSERT_EQ(back, levels) << "block starting at " << start;
    }
}

// 0.5 scales to 32767.5 and rounds up to 32768. A negative value and NaN give 0, while 2 and
// infinity give 65535.
TEST(GammaRampLevels, ScalesClampsAndRounds) {
    GammaRamp::Channel channel = identity();
    channel[1] = -0.5f;
    channel[2] = 2.0f;
    channel[3] = std::numeric_limits<float>::quiet_NaN();
    channel[4] = std::numeric_limits<float>::infinity();
    channel[5] = 0.5f;                // 32767.5: rounds up
    // This scales to 0.4999 of a level, which rounds down to 0.
    channel[6] = 0.4999f / 65535.0f;  // below half a level: 0
    const auto levels = GammaRamp::toLevels(channel, 256);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[1], 0);
    EXPECT_EQ(levels[2], 65535);
    EXPECT_EQ(levels[3], 0);
    EXPECT_EQ(levels[4], 65535);
    EXPECT_EQ(levels[5], 32768);
    EXPECT_EQ(levels[6], 0);
    EXPECT_EQ(levels[255], 65535);
}

// A NaN next to valid levels must not spoil them when the ramp is resampled.
TEST(GammaRampLevels, ANaNStaysLocalWhenResampled) {
    GammaRamp::Channel channel = identity();
    channel[128] = std::numeric_limits<float>::quiet_NaN();
    const auto levels = GammaRamp::toLevels(channel, 1024);
    // Level 1023 sits on input 255, level 0 on input 0; the neighbours of input 128 stay ordered.
    EXPECT_EQ(levels[1023], 65535);
    EXPECT_EQ(levels[0], 0);
    // Level 508 reads input position 508*255/1023 ≈ 126.6, between inputs 126 and 127, so the NaN
    // at 128 does not reach it and it stays within 2 of linear.
    EXPECT_NEAR(levels[508], std::lround(508.0 / 1023.0 * 65535.0), 2);
}

// Sizes above 256 and below it, down to 2, must come out linear within one level and read back as
// linear within one level's width.
TEST(GammaRampLevels, OtherHardwareSizesAreResampledBothWays) {
    const struct { size_t size; } cases[] = {{1024}, {4096}, {16}, {2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto levels = GammaRamp::toLevels(identity(), c.size);
        ASSERT_EQ(levels.size(), c.size);
        // The identity stays the identity on the hardware's own scale.
        for (size_t i = 0; i < c.size; ++i)
            EXPECT_NEAR(levels[i], double(i) / double(c.size - 1) * 65535.0, 1.0) << "at " << i;
        // And reads back as the identity on 256 levels.
        const auto back = GammaRamp::fromLevels(levels);
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_NEAR(back[i], double(i) / 255.0, 1.0 / 65535) << "at " << i;
    }
}

// Empty levels give a channel of zeros, the same as resample's empty-input case.
TEST(GammaRampLevels, AnEmptyRampReadsAsBlack) {
    const auto channel = GammaRamp::fromLevels({});
    for (float v : channel) EXPECT_EQ(v, 0.0f);
}

}  // namespace

namespace {

// identity(n) sets level i to round(i*65535/(n-1)). At 1024 entries, 341 gives 21845 exactly, and
// at 256 each step is 257.
TEST(GammaRampWhole, IdentityAndResizing) {
    const RawGammaRamp straight = GammaRamp::identity(1024);
    EXPECT_EQ(straight.red.front(), 0);
    EXPECT_EQ(straight.green.back(), 65535);
    EXPECT_EQ(straight.blue[341], 21845);  // 341 x 65535 / 1023
    EXPECT_EQ(GammaRamp::identity(256).red[1], 257);

    // Ramps of the same length come back as they are, bumps and all.
    RawGammaRamp calibrated = straight;
    calibrated.red[1] = 2808;
    EXPECT_EQ(GammaRamp::resized(calibrated, 1024), calibrated);
    // Other lengths keep the curve and both ends.
    EXPECT_EQ(GammaRamp::resized(straight, 256), GammaRamp::identity(256));
    EXPECT_EQ(GammaRamp::resized(GammaRamp::identity(256), 4096).blue.back(), 65535);
    // Level 128 of identity(256) is 32896, and 32896/65535 equals 128/255 because 65535 = 257*255.
    const GammaTable table = GammaRamp::toTable(GammaRamp::identity(256));
    EXPECT_FLOAT_EQ(table.green[128], 128.0f / 255.0f);
}

}  // namespace

namespace {

// One rule for a ramp kept by an earlier run and for one read from the screen.
TEST(GammaRampPlausible, RisingNonDecreasingAndBrightEnough) {
    // Builds size levels running linearly from first to top.
    const auto straight = [](uint16_t first, uint16_t top, size_t size = 256) {
        std::vector<uint16_t> levels(size);
        for (size_t i = 0; i < size; ++i)
            levels[i] = uint16_t(first + std::lround(double(top - first) * double(i) / double(size - 1)));
        return levels;
    };
    const auto all = [](const std::vector<uint16_t>& levels) { return RawGammaRamp{levels, levels, levels}; };
    std::vector<uint16_t> dip = straight(0, 65535);
    // Puts one step down at index 100, one level below index 99.
    dip[100] = dip[99] - 1;
    const struct {
        const char* what;
        RawGammaRamp ramp;
        bool plausible;
    } cases[] = {
        {"linear", GammaRamp::identity(256), true},
        {"linear of 4096 levels", GammaRamp::identity(4096), true},
        {"a lifted black", all(straight(8000, 60000)), true},
        {"first at half the top", all(straight(30000, 60000)), true},
        {"first above half the top", all(straight(30001, 60000)), false},
        {"flat white", all(std::vector<uint16_t>(256, 65535)), false},
        {"all zero", all(std::vector<uint16_t>(256, 0)), false},
        {"top at 1/8 of full scale", all(straight(0, 8192)), true},
        {"top under 1/8 of full scale", all(straight(0, 8191)), false},
        {"one dip", all(dip), false},
        {"one channel inverted", {straight(0, 65535), straight(0, 65535), straight(65535, 0)}, false},
        {"channels of unequal length",
         {straight(0, 65535), straight(0, 65535, 255), straight(0, 65535)},
         false},
        {"one level", all({40000}), false},
        {"empty", {}, false},
    };
    // A ramp passes when its channels have equal length of at least two, none decreases, each top
    // is at least 8192, and each first level is at most half its top. For example, 30000 with a
    // top of 60000 passes and 30001 fails. Flat white fails the half-top rule.
    for (const auto& c : cases) EXPECT_EQ(GammaRamp::isPlausibleOriginal(c.ramp), c.plausible) << c.what;
}

}  // namespace
