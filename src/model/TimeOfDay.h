#pragma once

#include <QtGlobal>

namespace dovra {

// A clock time as stored: hour and minute are never limited or normalised, so
// 25:00 lies after every time of a day and 1:00 differs from 0:60.
struct TimeOfDay {
    qint64 hour = 0;
    qint64 minute = 0;

    // hour * 60 + minute, computed without overflow.
    __int128 minuteCount() const { return __int128(hour) * 60 + minute; }

    bool operator==(const TimeOfDay&) const = default;
};

}  // namespace dovra
