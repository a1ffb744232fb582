#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace dovra {

// Descriptive information about connected displays and the machine, from
// wherever the platform keeps it.
class DisplayRegistry {
public:
    // One connected display as the registry describes it. Missing numbers are absent.
    struct DisplayConnect {
        std::optional<uint32_t> vendorId;
        std::optional<uint32_t> productId;
        // Language -> product name, in the registry's order.
        std::vector<std::pair<QString, QString>> productNames;
    };

    virtual ~DisplayRegistry() = default;
    virtual std::vector<DisplayConnect> displayConnects() = 0;
    // The machine's model text; absent when it cannot be read.
    virtual std::optional<QString> machineModel() = 0;
};

}  // namespace dovra
