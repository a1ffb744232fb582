#pragma once

#include <QtGlobal>

namespace dovra::ranges {

// The values the controls offer. Stored values are read into these ranges, so
// a hand-edited number acts as the nearest one a control could have set.

// Brightness and contrast levels, per cent.
inline constexpr qint64 kLowestLevel = 0;
inline constexpr qint64 kHighestLevel = 100;

// The Quick Dim levels of the General tab's slider, in steps of kQuickDimStep.
inline constexpr qint64 kLowestQuickDim = 5;
inline constexpr qint64 kHighestQuickDim = 50;
inline constexpr qint64 kQuickDimStep = 5;

// The lowest level a gamma ramp dims to: a black ramp would hide everything,
// the way back included. It is the lowest Quick Dim level, so Quick Dim is
// never raised by it.
inline constexpr qint64 kLowestGammaLevel = kLowestQuickDim;

// Night Shift temperatures, kelvin: the warmest the slider offers and the
// neutral point, which is also the coolest.
inline constexpr qint64 kWarmestTemperature = 2700;
inline constexpr qint64 kNeutralTemperature = 6500;

// Transition durations of the Night Shift tab's slider, minutes.
inline constexpr qint64 kShortestTransition = 1;
inline constexpr qint64 kLongestTransition = 120;

}  // namespace dovra::ranges
