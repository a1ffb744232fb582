#pragma once

#include "core/Clock.h"

namespace dovra::test {

// A clock that stands still until a test moves it.
class FakeClock final : public Clock {
public:
    Date now() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }

    void set(Date now) { m_now = now; }
    void set(const QDateTime& dateTime) { m_now = date::fromDateTime(dateTime); }
    void advance(double seconds) { m_now += seconds; }
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

private:
    Date m_now = 0;
    QTimeZone m_zone = QTimeZone::utc();
};

}  // namespace dovra::test
