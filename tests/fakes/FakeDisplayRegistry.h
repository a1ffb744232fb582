/*
 * Returns whatever a test puts in the two public fields, so a test scripts display connections and
 * the machine model directly.
 */
#pragma once

#include "platform/DisplayRegistry.h"

namespace dovra::test {

class FakeDisplayRegistry final : public DisplayRegistry {
public:
    std::vector<DisplayConnect> displayConnects() override { return connects; }
    std::optional<QString> machineModel() override { return model; }

    std::vector<DisplayConnect> connects;
    std::optional<QString> model;
};

}  // namespace dovra::test
