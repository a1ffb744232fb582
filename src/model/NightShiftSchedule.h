#pragma once

#include <QString>
#include <QTimeZone>

#include <optional>

#include "core/Date.h"
#include "model/TimeRange.h"

namespace dovra {

// When night shift switches itself on, how long a transition lasts (minutes)
// and whether one temperature serves every display.
struct NightShiftSchedule {
    enum class ScheduleMode { manual, sunsetToSunrise, custom };

    ScheduleMode mode = ScheduleMode::manual;
    std::optional<TimeRange> customTimeRange;
    qint64 transitionDuration = 30;
    bool applyToAllDisplays = true;

    // Manual, 22:00-07:00, 30 minutes, all displays.
    static NightShiftSchedule defaultSchedule();

    // "Manual", "Sunset to Sunrise", "Custom Schedule".
    static QString rawValue(ScheduleMode mode);
    static std::optional<ScheduleMode> modeFromRawValue(const QString& text);

    // Whether night shift should be on at `at`. The custom range is tested on the
    // clock time in `zone`; sunrise and sunset are compared as instants.
    bool isActive(Date at, std::optional<Date> sunrise, std::optional<Date> sunset,
                  const QTimeZone& zone) const;

    bool operator==(const NightShiftSchedule&) const = default;
};

}  // namespace dovra
