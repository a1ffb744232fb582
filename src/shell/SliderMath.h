#pragma once

#include <QtGlobal>

namespace dovra {

// Geometry and values of the popover's two sliders, in points of the slider's
// own coordinates (W is the slider's width), and the keyboard steps of the
// Quick Dim level slider.
namespace SliderMath {

// Brightness slider: level 0-100, a 6-pt-high fill and a 14-pt knob.
constexpr double kBrightnessKnob = 14;
constexpr double kBrightnessMinimumFill = 6;
double brightnessFillWidth(double level, double width);
double brightnessKnobX(double level, double width);
// The level under the pointer, 0-100 (a pointer outside the track gives an end).
double brightnessAt(double x, double width);

// Temperature slider: 6500 K at the left end, 2700 K at the right, 18-pt knob.
constexpr double kMinimumTemperature = 2700;
constexpr double kMaximumTemperature = 6500;
constexpr double kTemperatureKnob = 18;
double temperatureKnobX(double kelvin, double width);
double temperatureAt(double x, double width);

// Quick Dim level: 5-50 % on a grid of 5.
constexpr int kQuickDimStep = 5;
constexpr int kQuickDimMinimum = 5;
constexpr int kQuickDimMaximum = 50;
// An arrow key from `level` toward `direction` (positive: up, negative: down):
// the next multiple of the step that way, so a level off the grid lands on
// it, kept within the range. A direction of 0 only brings the level into range.
int quickDimKeyStep(qint64 level, int direction);

// The integer part (toward zero) that readouts show and operations receive; a
// value that is not a finite number gives 0.
qint64 integerPart(double value);

}  // namespace SliderMath

}  // namespace dovra
