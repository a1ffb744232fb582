#pragma once

#include <QString>

#include <memory>

#include "platform/PowerSources.h"

class QObject;

namespace dovra {

// Power sources read from the kernel's power_supply class. A battery whose
// scope is not "Device" is the machine's own; peripherals' batteries and the
// mains/USB supplies are not listed (an online mains or USB supply only tells
// that the machine runs on external power). Changes come from UPower's
// OnBattery property over the system bus.
class SysfsPowerSources final : public PowerSources {
public:
    explicit SysfsPowerSources(QString root = QStringLiteral("/sys/class/power_supply"),
                               bool useSystemBus = true);
    ~SysfsPowerSources() override;

    std::optional<std::vector<QVariantMap>> sources() override;
    // False without a system bus, without UPower, or when built with useSystemBus false.
    bool setChangeCallback(std::function<void()> callback) override;

private:
    QString m_root;
    bool m_useSystemBus;
    std::unique_ptr<QObject> m_watcher;
};

}  // namespace dovra
