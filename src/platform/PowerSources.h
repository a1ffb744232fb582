#pragma once

#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace dovra {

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
