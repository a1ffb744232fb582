#include "model/TimeRange.h"

#include <QTime>

namespace dovra {

bool TimeRange::contains(const QDateTime& dateTime) const {
    if (!dateTime.isValid()) return false;
    const QTime t = dateTime.time();
    const __int128 m = t.hour() * 60 + t.minute();
    // Stored hours are not limited; 128-bit minute counts keep huge ones ordered.
    const __int128 s = start.minuteCount();
    const __int128 e = end.minuteCount();
    if (e >= s) return s <= m && m < e;
    return m >= s || m < e;
}

}  // namespace dovra
