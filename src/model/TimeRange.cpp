#include "model/TimeRange.h"

#include <QTime>

namespace dovra {

bool TimeRange::containsMinute(int minuteOfDay) const {
    // Stored hours are not limited; 128-bit minute counts keep huge ones ordered.
    const __int128 m = minuteOfDay;
    const __int128 s = start.minuteCount();
    const __int128 e = end.minuteCount();
    if (e >= s) return s <= m && m < e;
    return m >= s || m < e;
}

bool TimeRange::contains(const QDateTime& dateTime) const {
    if (!dateTime.isValid()) return false;
    const QTime t = dateTime.time();
    return containsMinute(t.hour() * 60 + t.minute());
}

}  // namespace dovra
