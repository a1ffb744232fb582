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

inline double toUnixSeconds(Date date) { return date + kReferenceOffset; }

// Millisecond precision is what QDateTime keeps; calendar work needs no more.
inline QDateTime toDateTime(Date date, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor((date + kReferenceOffset) * 1000.0)), zone);
}

}  // namespace date
}  // namespace dovra
