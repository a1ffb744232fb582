/*
 * Converts trigger kinds to their stored labels and back; typeFromRawValue tests the text against
 * rawValue of each kind, so the switch is the one table for both directions.
 */
#include "model/AutoActivationTrigger.h"

namespace dovra {

QString AutoActivationTrigger::rawValue(TriggerType type) {
    switch (type) {
        case TriggerType::connectedDisplays: return QStringLiteral("Connected Displays");
        case TriggerType::timeOfDay: return QStringLiteral("Time of Day");
        case TriggerType::powerSource: return QStringLiteral("Power Source");
    }
    return {};
}

std::optional<AutoActivationTrigger::TriggerType> AutoActivationTrigger::typeFromRawValue(
    const QString& text) {
    for (auto type : {TriggerType::connectedDisplays, TriggerType::timeOfDay, TriggerType::powerSource})
        if (rawValue(type) == text) return type;
    // Any other text, including a differently cased label, gives none.
    return std::nullopt;
}

}  // namespace dovra
