/*
 * Converts schedule modes to and from their stored texts and decides whether night shift should be
 * on at a given instant; reading a text back works only while each mode's text stays distinct.
 */
#include "model/NightShiftSchedule.h"

namespace dovra {

NightShiftSchedule NightShiftSchedule::defaultSchedule() {
    return {ScheduleMode::manual, TimeRange{{22, 0}, {7, 0}}, 30, true};
}

QString NightShiftSchedule::rawValue(ScheduleMode mode) {
    switch (mode) {
        case ScheduleMode::manual: return QStringLiteral("Manual");
        case ScheduleMode::sunsetToSunrise: return QStringLiteral("Sunset to Sunrise");
        case ScheduleMode::custom: return QStringLiteral("Custom Schedule");
    }
    return {};
}

std::optional<NightShiftSchedule::ScheduleMode> NightShiftSchedule::modeFromRawValue(const QString& text) {
    for (auto mode : {ScheduleMode::manual, ScheduleMode::sunsetToSunrise, ScheduleMode::custom})
        if (rawValue(mode) == text) return mode;
    return std::nullopt;
}

bool NightShiftSchedule::isActive(Date at, std::optional<Date> sunrise, std::optional<Date> sunset,
                                  const QTimeZone& zone) const {
    switch (mode) {
        // Manual never switches itself on.
        case ScheduleMode::manual: return false;
        case ScheduleMode::custom:
            return customTimeRange && customTimeRange->contains(date::toDateTime(at, zone));
        case ScheduleMode::sunsetToSunrise:
            if (!sunrise || !sunset) return false;
            // Sunset before sunrise, as when sunset is tonight and sunrise tomorrow, means on
            // between them; otherwise sunrise comes first, and on means after sunset or before
            // sunrise.
            if (*sunset < *sunrise) return at >= *sunset && at < *sunrise;
            return at >= *sunset || at < *sunrise;
    }
    return false;
}

}  // namespace dovra
