/*
 * Maps slider values to fill widths and knob offsets and back; offsets stay on the track and NaN
 * gives 0.
 */
#include "shell/SliderMath.h"

#include <algorithm>
#include <cmath>

namespace dovra::SliderMath {

namespace {

// A fraction of the track, 0-1; a value that is not a number counts as 0.
double clampUnit(double f) { return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0); }

}  // namespace

double brightnessFillWidth(double level, double width) {
    // Level 0 still shows a 6-pt fill; there is no upper clamp.
    return std::max(level / 100.0 * width, kBrightnessMinimumFill);
}

double brightnessKnobX(double level, double width) {
    // The knob's own width is taken off, so it never passes the right end. Width 214 and level 50
    // give travel 200 and x 100.
    const double travel = width - kBrightnessKnob;
    const double x = std::max(0.0, std::min(level / 100.0 * travel, travel));
    return std::isnan(x) ? 0.0 : x;
}

double brightnessAt(double x, double width) { return clampUnit(x / width) * 100.0; }

double temperatureKnobX(double kelvin, double width) {
    const double travel = width - kTemperatureKnob;
    // f is 0 at the maximum temperature and 1 at the minimum, so warmer lies further right.
    const double f = 1.0 - (kelvin - kMinimumTemperature) / (kMaximumTemperature - kMinimumTemperature);
    const double x = std::max(0.0, std::min(f * travel, travel));
    return std::isnan(x) ? 0.0 : x;
}

double temperatureAt(double x, double width) {
    return kMaximumTemperature - (kMaximumTemperature - kMinimumTemperature) * clampUnit(x / width);
}

int quickDimKeyStep(qint64 level, int direction) {
    // One step of slack on each side keeps the arithmetic small while a step can still return the
    // level into range.
    level = std::clamp<qint64>(level, kQuickDimMinimum - kQuickDimStep, kQuickDimMaximum + kQuickDimStep);
    // The grid point at or below the level (levels are never negative here).
    const qint64 below = level - level % kQuickDimStep;
    qint64 next = level;
    if (direction > 0)
        next = below + kQuickDimStep;
    else if (direction < 0)
        next = below == level ? level - kQuickDimStep : below;
    return int(std::clamp<qint64>(next, kQuickDimMinimum, kQuickDimMaximum));
}

qint64 integerPart(double value) {
    if (!std::isfinite(value)) return 0;
    // The clamp keeps the truncated value representable, so the conversion is defined.
    constexpr double kLimit = 9.2e18;  // inside the 64-bit range
    return qint64(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

}  // namespace dovra::SliderMath
