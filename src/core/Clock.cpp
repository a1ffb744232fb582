/*
 * The system time is read in microseconds, turned into Unix seconds and shifted to the 2001
 * reference; e.g. 978307200.5 Unix seconds becomes 0.5.
 */
#include "core/Clock.h"

#include <chrono>

namespace dovra {

Date SystemClock::now() const {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return date::fromUnixSeconds(double(micros) / 1e6);
}

QTimeZone SystemClock::timeZone() const { return QTimeZone::systemTimeZone(); }

}  // namespace dovra
