/*
 * Scripts a backlight control. Availability and acceptance are flags, each setBrightness call is
 * logged with its display and level, and every display reads the same level.
 */
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/PanelBrightness.h"

namespace dovra::test {

class FakePanelBrightness final : public PanelBrightness {
public:
    bool isAvailable() override { return available; }
    bool setBrightness(DisplayId id, double level) override {
        calls.emplace_back(id, level);
        return accepts;
    }
    std::optional<double> brightness(DisplayId) override { return level; }

    bool available = true;
    bool accepts = true;
    std::optional<double> level;  // what the backlight reports; none: unreadable
    std::vector<std::pair<DisplayId, double>> calls;
};

}  // namespace dovra::test
