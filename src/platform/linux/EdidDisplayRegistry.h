#pragma once

#include <QString>

#include <memory>

#include "platform/DisplayRegistry.h"
#include "platform/linux/RandrDisplayServices.h"

namespace dovra {

// Connected displays described by their EDID (read through RandR), and the
// machine model from the firmware's DMI table in sysfs.
class EdidDisplayRegistry final : public DisplayRegistry {
public:
    // `outputs` may be null (no X display): then no display is connected.
    explicit EdidDisplayRegistry(std::unique_ptr<RandrDisplayServices> outputs,
                                 QString sysfsRoot = QStringLiteral("/sys"));
    ~EdidDisplayRegistry() override;

    // One entry per connected output whose EDID parses, in the server's order.
    std::vector<DisplayConnect> displayConnects() override;
    // The trimmed text of class/dmi/id/product_name; absent when unreadable or blank.
    std::optional<QString> machineModel() override;

private:
    std::unique_ptr<RandrDisplayServices> m_outputs;
    QString m_sysfsRoot;
};

}  // namespace dovra
