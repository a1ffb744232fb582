#pragma once

#include <QDateTime>

#include "model/TimeOfDay.h"

namespace dovra {

// A range of clock times. The start minute belongs to it and the end minute
// does not; an end before the start wraps past midnight; equal ends contain nothing.
struct TimeRange {
    TimeOfDay start;
    TimeOfDay end;

    // Whether the clock time (hour and minute, in the date-time's own time zone)
    // of `dateTime` lies in the range.
    bool contains(const QDateTime& dateTime) const;

    bool operator==(const TimeRange&) const = default;
};

}  // namespace dovra
