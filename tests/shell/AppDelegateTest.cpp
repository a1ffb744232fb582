/*
 * Tests for the application delegate's start-up and quit. At launch it must create the core
 * services in a fixed order, mark onboarding complete, register six hot keys, keep running with no
 * windows, and ask for location only for the sunset-to-sunrise schedule. At quit it must restore
 * the original gamma tables unless restoreOnQuit is off and synchronize preferences. Originals
 * kept by an earlier run must be restored at quit even before launch or before the first display
 * refresh. Each test builds its own FakePlatform before the delegate that uses it.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <typeindex>

#include "automation/HotkeyManager.h"
#include "automation/ProfileManager.h"
#include "display/BrightnessController.h"
#include "display/DDCService.h"
#include "display/DisplayManager.h"
#include "display/GammaBrightnessService.h"
#include "fakes/FakePlatform.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "nightshift/SunriseSunsetService.h"
#include "platform/GammaRamp.h"
#include "shell/AppDelegate.h"
#include "shell/BrightnessHUDController.h"
#include "shell/MenuBarController.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    // One display, id 7, whose original gamma table differs from the default at red[255].
    AppDelegateTest() {
        platform.displayServices->displays = {{7, 0x10AC, 41234, 0, false}};
        GammaTable original = GammaBrightnessService::defaultGammaTable();
        original.red[255] = 0.5f;
        platform.gammaTables->tables[7] = original;
    }

    void storeScheduleMode(NightShiftSchedule::ScheduleMode mode) {
        NightShiftSchedule schedule = NightShiftSchedule::defaultSchedule();
        schedule.mode = mode;
        SettingsManager::shared().saveNightShiftSchedule(schedule);
    }

    FakePlatform platform;
    // Declared after the platform, so the delegate is destroyed before the fake it uses.
    AppDelegate delegate;
};

TEST_F(AppDelegateTest, LaunchCreatesTheEngineAndMarksTheFirstLaunch) {
    delegate.applicationDidFinishLaunching();
    auto& context = platform.context();
    EXPECT_NE(context.find<DisplayManager>(), nullptr);
    EXPECT_NE(context.find<BrightnessController>(), nullptr);
    EXPECT_NE(context.find<ColorTemperatureController>(), nullptr);
    EXPECT_NE(context.find<ProfileManager>(), nullptr);
    EXPECT_NE(context.find<HotkeyManager>(), nullptr);
    EXPECT_NE(context.find<SunriseSunsetService>(), nullptr);
    // The list fills only after launching: nothing has been recorded yet.
    EXPECT_TRUE(DisplayManager::shared().displays().empty());
    EXPECT_TRUE(BrightnessController::shared().gammaService().originalGammaTables().empty());
    EXPECT_TRUE(platform.preferences->storedValue(keys::hasCompletedOnboarding).toBool());
    EXPECT_EQ(platform.hotKeys->registered.size(), 6u);
    // Display refresh is asynchronous: the single fake display appears only after the event loop
    // runs.
    drainEvents();
    EXPECT_EQ(DisplayManager::shared().displays().size(), 1u);
}

TEST_F(AppDelegateTest, CreatesTheServicesInStartUpOrder) {
    delegate.applicationDidFinishLaunching();
    std::vector<std::type_index> order;
    // SettingsManager, DDCService and GammaBrightnessService are left out of the compared order,
    // and SettingsManager is checked separately as the very first service created.
    for (const std::type_index& type : platform.context().creationOrder())
        if (type != typeid(SettingsManager) && type != typeid(DDCService) &&
            type != typeid(GammaBrightnessService))
            order.push_back(type);
    const std::vector<std::type_index> expected = {
        typeid(DisplayManager),         typeid(BrightnessController), typeid(ColorTemperatureController),
        typeid(SunriseSunsetService),   typeid(ProfileManager),       typeid(HotkeyManager),
        typeid(BrightnessHUDController)};
    EXPECT_EQ(order, expected);
    ASSERT_NE(delegate.menuBarController(), nullptr);
    EXPECT_EQ(delegate.brightnessHUDController(), &BrightnessHUDController::shared());
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed()) << "a tray application";
    EXPECT_EQ(platform.context().creationOrder().front(), std::type_index(typeid(SettingsManager)));
}

TEST_F(AppDelegateTest, AsksForLocationOnlyForTheSunsetToSunriseSchedule) {
    struct Case {
        std::optional<NightShiftSchedule::ScheduleMode> mode;
        int requests;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{NightShiftSchedule::ScheduleMode::manual, 0},
                          Case{NightShiftSchedule::ScheduleMode::custom, 0},
                          Case{NightShiftSchedule::ScheduleMode::sunsetToSunrise, 1}}) {
        // Each case uses a fresh platform, so nothing stored by an earlier case carries over.
        FakePlatform fresh;
        // With no mode, nothing is stored and the default schedule applies, which asks for no
        // location.
        if (c.mode) storeScheduleMode(*c.mode);
        AppDelegate().applicationDidFinishLaunching();
        EXPECT_EQ(fresh.location->authorizationRequests, c.requests);
    }
}

TEST_F(AppDelegateTest, QuitRestoresTheOriginalTablesUnlessTurnedOff) {
    for (bool restore : {true, false}) {
        FakePlatform fresh;
        fresh.displayServices->displays = {{7, 0, 0, 0, false}};
        GammaTable original = GammaBrightnessService::defaultGammaTable();
        for (float& v : original.green) v *= v;  // a calibration
        fresh.gammaTables->tables[7] = original;
        SettingsManager::shared().defaults().setBool(keys::restoreOnQuit, restore);

        AppDelegate app;
        app.applicationDidFinishLaunching();
        drainEvents();
        // Dimming display 7 to 40 must change its table, or the restore check below would prove
        // nothing.
        BrightnessController::shared().gammaService().setGammaBrightness(7, 40);
        ASSERT_NE(fresh.gammaTables->tables[7], original);

        // Preferences must be synchronized at quit whether or not tables are restored.
        const int syncsBefore = fresh.preferences->synchronizations;
        app.applicationWillTerminate();
        EXPECT_EQ(fresh.gammaTables->tables[7] == original, restore) << "restoreOnQuit " << restore;
        EXPECT_GT(fresh.preferences->synchronizations, syncsBefore);
    }
}

// A quit signal may come before start-up has run, or before the first display
// refresh: what an earlier, killed run left dimmed is restored all the same.
TEST_F(AppDelegateTest, AQuitBeforeTheFirstDisplayRefreshRestoresWhatAnEarlierRunLeft) {
    for (const bool launched : {false, true}) {
        SCOPED_TRACE(launched ? "launched" : "not launched yet");
        FakePlatform fresh;
        fresh.displayServices->displays = {{7, 0x10AC, 41234, 0, false}};
        RawGammaRamp original = GammaRamp::identity(256);
        // One changed entry makes the kept original differ from an identity ramp.
        original.red[1] = 300;
        fresh.gammaOriginalsStore->kept = {{QStringLiteral("Dell-Dell Display 41234-7"), original}};
        RawGammaRamp dimmed = original;
        // Every channel is scaled to 30% with integer division, so red[1] goes from 300 to 90,
        // standing for what the killed run left dimmed.
        for (auto* channel : {&dimmed.red, &dimmed.green, &dimmed.blue})
            for (uint16_t& v : *channel) v = uint16_t(v * 3 / 10);
        fresh.gammaTables->ramps[7] = dimmed;

        AppDelegate app;
        // Terminating without launching covers a quit that arrives before start-up has run.
        if (launched) app.applicationDidFinishLaunching();
        app.applicationWillTerminate();
        EXPECT_EQ(fresh.gammaTables->ramps[7], original);
        // Once restored, the kept originals are cleared from the store.
        EXPECT_TRUE(fresh.gammaOriginalsStore->kept.empty());
    }
}

}  // namespace
