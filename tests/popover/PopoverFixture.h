#pragma once

#include <gtest/gtest.h>

#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "model/SettingsManager.h"
#include "support/EventLoop.h"

namespace dovra::test {

// A fake platform with a built-in panel and two DDC/CI monitors (one named in
// the registry), listed by the display manager before a view is built.
class PopoverFixture : public ::testing::Test {
protected:
    static constexpr DisplayId kPanelId = 1;
    static constexpr DisplayId kDellId = 2;
    static constexpr DisplayId kLgId = 3;
    static constexpr uint32_t kDell = 0x10AC;
    static constexpr uint32_t kLg = 0x1E6D;

    void addDisplays(int count = 3) {
        auto& displays = platform.displayServices->displays;
        if (count >= 1) displays.push_back({kPanelId, 0x0610, 0xA050, 0, true});
        if (count >= 2) {
            displays.push_back({kDellId, kDell, 41234, 777, false});
            platform.framebufferI2C->add("card0-DP-1", {{kDell, 41234, 777}});
            platform.displayRegistry->connects.push_back(
                {kDell, 41234, {{QStringLiteral("en_US"), QStringLiteral("DELL U2720Q")}}});
        }
        if (count >= 3) {
            displays.push_back({kLgId, kLg, 30471, 0, false});
            platform.framebufferI2C->add("card0-HDMI-A-1", {{kLg, 30471, 0}});
        }
    }

    // Lists the displays (and creates the brightness controller).
    void listDisplays() {
        DisplayManager::shared();
        BrightnessController::shared();
        settle();
    }

    // Runs every spawned operation and DDC/CI write to its end (an operation
    // may await several writes one after another).
    void settle() {
        for (int round = 0; round < 8; ++round) {
            drainEvents();
            if (auto* c = platform.context().find<BrightnessController>()) c->ddcQueue().waitForDone();
        }
        drainEvents();
    }

    void TearDown() override { settle(); }

    const Display& listed(DisplayId id) {
        for (const auto& d : DisplayManager::shared().displays())
            if (d.id == id) return d;
        ADD_FAILURE() << "display " << id << " not listed";
        static Display none;
        return none;
    }

    QString key(DisplayId id) { return listed(id).persistentId(); }

    // The brightness values the monitor with this framebuffer received over DDC/CI.
    std::vector<int> ddcLevels(const QString& framebuffer) {
        std::vector<int> values;
        for (const auto& s : platform.framebufferI2C->sentFrames())
            if (s.framebuffer == framebuffer && s.bytes.size() == 7 && s.bytes[3] == 0x10)
                values.push_back(s.bytes[4] << 8 | s.bytes[5]);
        return values;
    }

    FakePlatform platform;
};

}  // namespace dovra::test
