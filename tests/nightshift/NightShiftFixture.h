#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "display/DisplayManager.h"
#include "display/GammaBrightnessService.h"
#include "fakes/FakePlatform.h"
#include "display/BrightnessController.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "support/EventLoop.h"

namespace dovra::test {

// A fake platform with a few virtual displays whose original tables are the
// identity ramp, so every tint written can be recognised by its factors.
class NightShiftFixture : public ::testing::Test {
protected:
    static constexpr DisplayId kA = 11;
    static constexpr DisplayId kB = 22;

    FakePlatform platform;

    void addDisplays(std::initializer_list<DisplayId> ids) {
        for (const DisplayId id : ids) {
            platform.displayServices->displays.push_back({id, 0x10AC, 0x4000 + id, 1000 + id, false});
            platform.gammaTables->tables[id] = GammaBrightnessService::defaultGammaTable();
        }
        await(DisplayManager::shared().refreshDisplays());
    }

    void removeAllDisplays() {
        platform.displayServices->displays.clear();
        await(DisplayManager::shared().refreshDisplays());
    }

    Display display(DisplayId id) {
        for (const Display& d : DisplayManager::shared().displays())
            if (d.id == id) return d;
        ADD_FAILURE() << "no display " << id;
        return {};
    }

    // Recorded before anything reads the levels (the brightness controller loads them once).
    void storeBrightness(std::initializer_list<std::pair<DisplayId, qint64>> levels) {
        QVariantMap map;
        for (const auto& [id, level] : levels)
            map.insert(display(id).persistentId(), QVariant::fromValue(level));
        platform.preferences->setDictionary(keys::perDisplayBrightness, map);
    }

    // Creates the controller, lets its first schedule check run and forgets what
    // happened so far.
    ColorTemperatureController& createController() {
        dimListedDisplaysByGamma();
        auto& c = ColorTemperatureController::shared();
        drainEvents();
        forgetWrites();
        return c;
    }

    // The fake monitors have no DDC/CI bus, so their levels are carried by gamma and
    // every tint is scaled by them once a level has been sent.
    void dimListedDisplaysByGamma() {
        BrightnessController& bc = BrightnessController::shared();
        // A copy: a refresh queued at creation may replace the list while a write is awaited.
        const std::vector<Display> displays = DisplayManager::shared().displays();
        for (const Display& d : displays) await(bc.setBrightness(d, bc.brightness(d)));
        bc.ddcQueue().waitForDone();
        drainEvents();
    }

    void forgetWrites() {
        platform.gammaTables->writes.clear();
        platform.gammaTables->shownLog.clear();
        m_preferenceWrites = platform.preferences->writes;
    }
    bool savedSinceForget() const { return platform.preferences->writes != m_preferenceWrites; }

    void setLocal(QDate date, QTime time, int offsetSeconds = 0) {
        const QTimeZone zone(offsetSeconds);
        platform.clock->setTimeZone(zone);
        platform.clock->set(QDateTime(date, time, zone));
    }

    static NightShiftSchedule customSchedule(qint64 minutes) {
        NightShiftSchedule s = NightShiftSchedule::defaultSchedule();  // 22:00-07:00
        s.mode = NightShiftSchedule::ScheduleMode::custom;
        s.transitionDuration = minutes;
        return s;
    }

    // Inside or outside the default custom range 22:00-07:00 (UTC clock).
    void setNight() { setLocal(QDate(2024, 3, 10), QTime(23, 0)); }
    void setDay() { setLocal(QDate(2024, 3, 10), QTime(12, 0)); }

    // True when `table` is the tint for `kelvin` (none: untinted) at `brightness` over the identity ramp.
    static bool isTint(const GammaTable& table, std::optional<qint64> kelvin, qint64 brightness) {
        const auto [r, g, b] =
            kelvin ? GammaBrightnessService::kelvinToRGB(*kelvin) : std::array<float, 3>{1.0f, 1.0f, 1.0f};
        const float s = float(brightness) / 100.0f;
        for (const int i : {64, 255}) {
            const float base = float(i) / 255.0f;
            if (std::fabs(table.red[i] - base * r * s) > 1e-6f) return false;
            if (std::fabs(table.green[i] - base * g * s) > 1e-6f) return false;
            if (std::fabs(table.blue[i] - base * b * s) > 1e-6f) return false;
        }
        return true;
    }

    // Checks what the writes since the last forget showed, in order (an untinted
    // display at 100 gets its original ramp back, not a table).
    struct Tint {
        DisplayId id;
        std::optional<qint64> kelvin;  // none: untinted
        qint64 brightness = 100;       // the fake displays are dimmed by gamma: none recorded is 100
    };
    void expectWrites(std::initializer_list<Tint> expected, const char* context = "") {
        const auto& writes = platform.gammaTables->shownLog;
        ASSERT_EQ(writes.size(), expected.size()) << context;
        size_t i = 0;
        for (const Tint& t : expected) {
            EXPECT_EQ(writes[i].first, t.id) << context << " write " << i;
            EXPECT_TRUE(isTint(writes[i].second, t.kelvin, t.brightness))
                << context << " write " << i << " is not " << t.kelvin.value_or(0) << " K at "
                << t.brightness;
            ++i;
        }
    }

    std::optional<bool> storedEnabled() const {
        if (!platform.preferences->contains(keys::nightShiftEnabled)) return std::nullopt;
        return platform.preferences->stored().value(keys::nightShiftEnabled).toBool();
    }

private:
    int m_preferenceWrites = 0;
};

}  // namespace dovra::test
