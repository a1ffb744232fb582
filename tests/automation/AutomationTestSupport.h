#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <vector>

#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "model/Profile.h"
#include "model/SettingsManager.h"
#include "support/EventLoop.h"

namespace dovra::test {

// A fake platform with helpers for connected monitors, clock times and stored profiles.
class AutomationTest : public ::testing::Test {
protected:
    using VirtualDisplay = FakeDisplayServices::VirtualDisplay;

    // External monitors X, Y, Z, listed in this order ("Dell Display 1", "... 2", "... 3").
    static VirtualDisplay monitor(DisplayId id) { return {id, 0x10AC, id, 100 + id, false}; }
    static inline const DisplayId X = 1, Y = 2, Z = 3;

    // Connects the monitors, each on its own framebuffer whose DDC/CI bus accepts every write.
    void connectDisplays(const std::vector<DisplayId>& ids) { connectDisplays(platform, ids); }
    static void connectDisplays(FakePlatform& target, const std::vector<DisplayId>& ids) {
        target.displayServices->displays.clear();
        target.framebufferI2C->scripts.clear();
        for (DisplayId id : ids) {
            const VirtualDisplay d = monitor(id);
            target.displayServices->displays.push_back(d);
            FakeFramebufferI2C::Script script;
            script.framebuffer = {framebufferOf(id), {{d.vendor, d.model, d.serial}}};
            target.framebufferI2C->scripts.push_back(script);
        }
        await(DisplayManager::shared().refreshDisplays());
    }
    static QString framebufferOf(DisplayId id) { return QStringLiteral("card0-DP-%1").arg(id); }

    // The persistent key the display manager gives the monitor with this id.
    static QString keyOf(DisplayId id) {
        Display display;
        display.id = id;
        display.vendorName = QStringLiteral("Dell");
        display.modelName = QStringLiteral("Dell Display %1").arg(id);
        display.serialNumber = QString::number(100 + id);
        return display.persistentId();
    }

    const Display& displayOf(DisplayId id) {
        for (const Display& d : DisplayManager::shared().displays())
            if (d.id == id) return d;
        ADD_FAILURE() << "display " << id << " is not listed";
        static const Display none;
        return none;
    }

    // A clock in a zone 5.5 h east of UTC, so local and universal times differ.
    void setLocalTime(int hour, int minute, int second = 0) {
        platform.clock->setTimeZone(zone());
        platform.clock->set(QDateTime(QDate(2024, 3, 10), QTime(hour, minute, second), zone()));
    }
    static QTimeZone zone() { return QTimeZone(5 * 3600 + 1800); }

    static Profile makeProfile(const QString& name, std::vector<AutoActivationTrigger> triggers = {}) {
        Profile profile;
        profile.id = QUuid::createUuid();
        profile.name = name;
        profile.triggers = std::move(triggers);
        return profile;
    }

    static void storeProfiles(const std::vector<Profile>& profiles) {
        SettingsManager::shared().saveProfiles(profiles);
    }

    FakePlatform platform;
};

}  // namespace dovra::test
