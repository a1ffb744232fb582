#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

#include "model/TimeRange.h"

namespace dovra {

// A condition under which a profile activates itself. Each kind reads one of
// the optional fields.
struct AutoActivationTrigger {
    enum class TriggerType { connectedDisplays, timeOfDay, powerSource };

    QUuid id;
    TriggerType type = TriggerType::connectedDisplays;
    std::optional<QSet<QString>> requiredDisplayIds;
    std::optional<TimeRange> timeRange;
    std::optional<bool> requiresBattery;

    // "Connected Displays", "Time of Day", "Power Source".
    static QString rawValue(TriggerType type);
    static std::optional<TriggerType> typeFromRawValue(const QString& text);

    bool operator==(const AutoActivationTrigger&) const = default;
};

}  // namespace dovra
