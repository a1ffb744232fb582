#pragma once

#include <QtGlobal>

#include "model/ValueRanges.h"

namespace dovra {

// Geometry and values of the popover's two sliders, in points of the slider's
// own coordinates. W is the slider's width.
namespace SliderMath {

// Brightness slider: level 0-100, a 6-pt-high fill and a 14-pt knob.
constexpr double kBrightnessKnob = 14;
constexpr double kBrightnessMinimumFill = 6;
double brightnessFillWidth(double level, double width);
double brightnessKnobX(double level, double width);
// The level under the pointer, 0-100 (a pointer outside the track gives an end).
double brightnessAt(double x, double width);

// Temperature slider: 6500 K at the left end, 2700 K at the right, 18-pt knob.
constexpr double kMinimumTemperature = ranges::kWarmestTemperature;
constexpr double kMaximumTemperature = ranges::kNeutralTemperature;
constexpr double kTemperatureKnob = 18;
double temperatureKnobX(double kelvin, double width);
double temperatureAt(double x, double width);

// The integer part (toward zero) that readouts show and operations receive; a
// value that is not a finite number gives 0.
qint64 integerPart(double value);

}  // namespace SliderMath

}  // namespace dovra
