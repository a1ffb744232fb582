#include <gtest/gtest.h>

#include <limits>

#include "shell/SliderMath.h"

using namespace dovra;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct BrightnessCase {
    double level, width, fill, knob;
};

TEST(SliderMath, BrightnessFillAndKnob) {
    const BrightnessCase cases[] = {
        {0, 200, 6, 0},         // a 6-pt stub; knob at the left end
        {75, 200, 150, 139.5},  // three quarters of the knob's travel (200 - 14)
        {100, 200, 200, 186},   // the knob's right edge meets the track's end
        {2, 200, 6, 3.72},      // below the stub width the stub stays
        {54.7, 100, 54.7, 47.042},
        {50, 10, 6, 0},        // a track narrower than the knob keeps it at the left
        {150, 200, 300, 186},  // levels beyond 100 never push the knob past the end
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SliderMath::brightnessFillWidth(c.level, c.width), c.fill)
            << c.level << " " << c.width;
        EXPECT_NEAR(SliderMath::brightnessKnobX(c.level, c.width), c.knob, 1e-9) << c.level << " " << c.width;
    }
}

TEST(SliderMath, BrightnessUnderThePointer) {
    const struct {
        double x, width, level;
    } cases[] = {
        {0, 200, 0},     {50, 200, 25}, {109.4, 200, 54.7},
        {200, 200, 100}, {-30, 200, 0}, {500, 200, 100},  // past either end
        {0, 0, 0},       {5, 0, 100},                     // an unlaid-out slider: 0/0 counts as 0
        {kNaN, 200, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SliderMath::brightnessAt(c.x, c.width), c.level, 1e-9) << c.x << " " << c.width;
}

TEST(SliderMath, TemperatureKnobRunsFromCoolToWarm) {
    const struct {
        double kelvin, width, knob;
    } cases[] = {
        {6500, 218, 0},
        {2700, 218, 200},
        {4600, 218, 100},
        {9000, 218, 0},
        {1000, 218, 200},  // stored values outside the range stay on the track
        {5625, 218, 46.052631578947},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SliderMath::temperatureKnobX(c.kelvin, c.width), c.knob, 1e-9) << c.kelvin;
}

TEST(SliderMath, TemperatureUnderThePointer) {
    const struct {
        double x, width, kelvin;
    } cases[] = {
        {0, 200, 6500},   {200, 200, 2700},  {100, 200, 4600},
        {-40, 200, 6500}, {260, 200, 2700},  // past the left end 6500 K, past the right 2700 K
        {0, 0, 6500},     {kNaN, 200, 6500},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SliderMath::temperatureAt(c.x, c.width), c.kelvin, 1e-9) << c.x << " " << c.width;
}

TEST(SliderMath, QuickDimArrowKeysLandOnTheGridOfFive) {
    const struct {
        qint64 level;
        int direction, expected;
    } cases[] = {
        {23, 1, 25},  {23, -1, 20},  // off the grid: to the next multiple of 5 that way
        {21, 1, 25},  {24, -1, 20},  {25, 1, 30},   {25, -1, 20},
        {50, 1, 50},  {5, -1, 5},    {48, 1, 50},   {7, -1, 5},  // the ends hold
        {3, 1, 5},    {3, -1, 5},    {0, -1, 5},    {-40, 1, 5},  // stored below the range
        {52, -1, 50}, {52, 1, 50},   {999, -1, 50}, {std::numeric_limits<qint64>::max(), 1, 50},
        {23, 0, 23},  {70, 0, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderMath::quickDimKeyStep(c.level, c.direction), c.expected) << c.level << " " << c.direction;
}

TEST(SliderMath, IntegerPartTruncatesTowardZero) {
    const struct {
        double value;
        qint64 expected;
    } cases[] = {
        {54.7, 54}, {54.0, 54}, {99.999, 99}, {4321.8, 4321}, {-0.5, 0},
        {-3.7, -3}, {kNaN, 0},  {kInf, 0},    {-kInf, 0},     {1e300, 9'200'000'000'000'000'000},
    };
    for (const auto& c : cases) EXPECT_EQ(SliderMath::integerPart(c.value), c.expected) << c.value;
}

}  // namespace
