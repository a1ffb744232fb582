#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace dovra {

namespace powersource {
inline const QString typeKey = QStringLiteral("Type");
inline const QString stateKey = QStringLiteral("Power Source State");
inline const QString internalBatteryType = QStringLiteral("InternalBattery");
inline const QString upsType = QStringLiteral("UPS");
inline const QString batteryPowerValue = QStringLiteral("Battery Power");
inline const QString acPowerValue = QStringLiteral("AC Power");
}  // namespace powersource

// The machine's power sources. Each description holds text values under
// "Type" ("InternalBattery", "UPS", ...) and "Power Source State"
// ("Battery Power", "AC Power").
class PowerSources {
public:
    virtual ~PowerSources() = default;
    // Absent when the power-source information is unavailable.
    virtual std::optional<std::vector<QVariantMap>> sources() = 0;
    // Installs the change callback (called on the main thread). False when the
    // platform has no change notifications.
    virtual bool setChangeCallback(std::function<void()> callback) = 0;
};

}  // namespace dovra
