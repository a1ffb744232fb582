#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace dovra {

// A point in time as seconds since 2001-01-01 00:00:00 UTC. Stored as a double
// so that a date written to JSON reads back as exactly the same value.
using Date = double;

namespace date {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceOffset = 978307200.0;

inline Date fromDateTime(const QDateTime& dateTime) {
    return double(dateTime.toMSecsSinceEpoch()) / 1000.0 - kReferenceOffset;
}

inline Date fromUnixSeconds(double seconds) { return seconds - kReferenceOffset; }

// Millisecond precision is what QDateTime keeps; calendar work needs no more.
// Dates beyond what QDateTime can hold (or not finite) give an invalid date-time.
inline QDateTime toDateTime(Date date, const QTimeZone& zone) {
    const double ms = std::floor((date + kReferenceOffset) * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > 8.0e18) return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), zone);
}

}  // namespace date
}  // namespace dovra
