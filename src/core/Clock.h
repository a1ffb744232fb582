#pragma once

#include <QTimeZone>

#include "core/Date.h"

namespace dovra {

// The current instant and the user's time zone. Services read time only
// through the context's clock so that tests can set both.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    virtual QTimeZone timeZone() const = 0;

    // The current instant as a date-time in the clock's time zone.
    QDateTime nowDateTime() const { return date::toDateTime(now(), timeZone()); }
    QDateTime dateTime(Date d) const { return date::toDateTime(d, timeZone()); }
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    QTimeZone timeZone() const override;
};

}  // namespace dovra
