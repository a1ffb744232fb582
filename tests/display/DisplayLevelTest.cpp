#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

#include "automation/ProfileManager.h"
#include "core/Async.h"
#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "display/GammaBrightnessService.h"
#include "fakes/FakePlatform.h"
#include "model/SettingsManager.h"
#include "platform/GammaRamp.h"
#include "nightshift/ColorTemperatureController.h"
#include "shell/DisplayCardModel.h"
#include "support/EventLoop.h"

using namespace dovra;

// Where a display's level starts and where it stops, through the real
// controllers: a fresh home folder must leave every screen as it is, and no
// level carried by gamma may black a screen out.
namespace {

constexpr DisplayId kId = 7;
constexpr uint32_t kVendor = 0x1E6D, kProduct = 0x5B09, kSerial = 4242;

enum class Kind { gamma, panel, monitor, refusingMonitor };

// One display of the given kind; its gamma ramp is the identity table.
void addDisplay(test::FakePlatform& platform, Kind kind) {
    platform.displayServices->displays = {{kId, kVendor, kProduct, kSerial, kind == Kind::panel}};
    platform.gammaTables->tables[kId] = GammaBrightnessService::defaultGammaTable();
    if (kind == Kind::monitor) platform.framebufferI2C->add("card0-DP-1", {{kVendor, kProduct, kSerial}});
    if (kind == Kind::refusingMonitor)
        platform.framebufferI2C->add("card0-DP-1", {{kVendor, kProduct, kSerial}}, 1, {false});
}

Display listed() {
    const auto displays = DisplayManager::shared().displays();
    if (displays.empty()) {
        ADD_FAILURE() << "no display listed";
        return {};
    }
    return displays.front();
}

// Lists the display, creates the controllers as at launch and lets the launch work finish.
BrightnessController& start() {
    DisplayManager::shared();
    BrightnessController& bc = BrightnessController::shared();
    ColorTemperatureController::shared();
    test::drainEvents();
    bc.ddcQueue().waitForDone();
    test::drainEvents();
    return bc;
}

GammaTable identity() { return GammaBrightnessService::defaultGammaTable(); }

GammaTable shown(test::FakePlatform& platform) { return platform.gammaTables->tables[kId]; }

void await(QCoro::Task<> task) {
    test::await(std::move(task));
    BrightnessController::shared().ddcQueue().waitForDone();
    test::drainEvents();
}

TEST(FirstStartLevel, ADisplayWithoutARecordedLevelIsAtWhatItShows) {
    struct Case {
        const char* what;
        Kind kind;
        std::optional<double> backlight;  // the panel's level as its backlight reports it
        qint64 level;
    };
    const Case cases[] = {
        {"dimmed in software: the screen as it is", Kind::gamma, std::nullopt, 100},
        {"panel: its backlight", Kind::panel, 0.42, 42},
        {"panel with an unreadable backlight", Kind::panel, std::nullopt, 75},
        {"monitor over DDC/CI: nothing is read back", Kind::monitor, std::nullopt, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform platform;
        addDisplay(platform, c.kind);
        platform.panelBrightness->level = c.backlight;
        BrightnessController& bc = start();
        const Display display = listed();
        EXPECT_TRUE(platform.gammaTables->writes.empty()) << "nothing written at start";
        EXPECT_TRUE(platform.panelBrightness->calls.empty()) << "the backlight is read, not set";

        EXPECT_EQ(bc.brightness(display), c.level);
        DisplayCardModel card;
        card.setDisplay(QVariant::fromValue(display));
        EXPECT_EQ(card.brightness(), double(c.level)) << "the card";
        const Profile profile = test::await(ProfileManager::shared().createProfile(QStringLiteral("Now")));
        ASSERT_EQ(profile.displaySettings.size(), 1u);
        EXPECT_EQ(profile.displaySettings[0].brightness, c.level) << "a profile's capture";

        // Night Shift on and off leaves the display as it was.
        ColorTemperatureController& nightShift = ColorTemperatureController::shared();
        await(nightShift.setGlobalTemperature(3400));
        await(nightShift.enable());
        await(nightShift.disable());
        EXPECT_EQ(shown(platform), identity()) << "after Night Shift off";

        // Quick Dim on and off comes back to the same level.
        await(bc.toggleQuickDim());
        await(bc.toggleQuickDim());
        EXPECT_EQ(bc.brightness(display), c.level) << "after Quick Dim off";
        if (c.kind == Kind::gamma) {
            EXPECT_EQ(shown(platform), identity()) << "after Quick Dim off";
        }

        // The first step goes from there.
        await(bc.adjustBrightness(+5));
        EXPECT_EQ(bc.brightness(display), std::min<qint64>(c.level + 5, 100)) << "first step up";
        if (c.kind == Kind::gamma) {
            EXPECT_EQ(shown(platform), identity()) << "a step up never darkens";
        }
        await(bc.adjustBrightness(-5));
        EXPECT_EQ(bc.brightness(display), std::min<qint64>(c.level + 5, 100) - 5) << "then a step down";
    }
}

// Quick Dim kept on from an earlier run, with a level to go back to that cannot
// be read: turning it off still leaves the Quick Dim level, back to what the
// display showed before it was dimmed, and that is stored. A display without
// any entry (connected while Quick Dim was on) stays as it is.
TEST(QuickDimOff, ALevelToGoBackToThatCannotBeReadStillLeavesTheQuickDimLevel) {
    enum class Entry { none, null, text, fraction };
    struct Case {
        const char* what;
        Kind kind;
        Entry entry;
        qint64 level;
    };
    const Case cases[] = {
        {"dimmed in software, null: the original ramp", Kind::gamma, Entry::null, 100},
        {"dimmed in software, a text", Kind::gamma, Entry::text, 100},
        {"panel, a fraction: not the backlight's dimmed level", Kind::panel, Entry::fraction, 75},
        {"monitor over DDC/CI, null", Kind::monitor, Entry::null, 75},
        {"dimmed in software, no entry", Kind::gamma, Entry::none, 20},
        {"panel, no entry", Kind::panel, Entry::none, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform platform;
        addDisplay(platform, c.kind);
        platform.panelBrightness->level = 0.2;  // dimmed with the rest
        DisplayManager::shared();
        test::drainEvents();
        const QString key = listed().persistentId();
        SettingsManager::shared().saveBrightness(20, key);
        platform.preferences->setBool(keys::quickDimEnabled, true);
        platform.preferences->setDictionary(keys::brightnessBeforeQuickDim, {{"Other-Display-1", qint64(60)}});
        if (c.entry == Entry::null) platform.preferences->addUnreadableMember(keys::brightnessBeforeQuickDim, key);
        if (c.entry == Entry::text)
            platform.preferences->setDictionary(keys::brightnessBeforeQuickDim, {{key, QStringLiteral("high")}});
        if (c.entry == Entry::fraction)
            platform.preferences->setDictionary(keys::brightnessBeforeQuickDim, {{key, 60.5}});

        testing::internal::CaptureStdout();
        BrightnessController& bc = start();
        const Display display = listed();
        ASSERT_TRUE(bc.quickDimEnabled());
        ASSERT_EQ(bc.brightness(display), 20);
        const size_t rampWrites = platform.gammaTables->writes.size();
        const size_t panelWrites = platform.panelBrightness->calls.size();
        const size_t frames = platform.framebufferI2C->sentFrames().size();
        await(bc.toggleQuickDim());
        testing::internal::GetCapturedStdout();

        EXPECT_FALSE(bc.quickDimEnabled());
        EXPECT_EQ(bc.brightness(display), c.level);
        EXPECT_EQ(SettingsManager::shared().loadPerDisplayBrightness().value(key), c.level) << "stored";
        if (c.entry == Entry::none) {
            EXPECT_EQ(platform.gammaTables->writes.size(), rampWrites);
            EXPECT_EQ(platform.panelBrightness->calls.size(), panelWrites);
            continue;
        }
        if (c.kind == Kind::gamma) {
            EXPECT_EQ(shown(platform), identity()) << "the original";
        }
        if (c.kind == Kind::panel) {
            ASSERT_GT(platform.panelBrightness->calls.size(), panelWrites);
            EXPECT_DOUBLE_EQ(platform.panelBrightness->calls.back().second, 0.75);
        }
        if (c.kind == Kind::monitor) {
            const auto sent = platform.framebufferI2C->sentFrames();
            ASSERT_EQ(sent.size(), frames + 1);
            EXPECT_EQ(sent.back().bytes[5], 75) << "the level written over DDC/CI";
        }
        EXPECT_EQ(SettingsManager::shared().unreadableEntries(keys::brightnessBeforeQuickDim), QStringList{key})
            << "still kept";
    }
}

// Every way a level reaches a display whose brightness gamma carries stops at
// 5 %, and what is stored is what the screen shows.
TEST(GammaLevelFloor, NoWriterTakesADisplayDimmedInSoftwareBelowFivePercent) {
    struct Case {
        const char* what;
        Kind kind;
        std::optional<qint64> stored;  // the level found at start, as hand-edited
        std::function<QCoro::Task<>(BrightnessController&, const Display&)> action;
    };
    const auto stepDown16 = [](BrightnessController& bc, const Display&) -> QCoro::Task<> {
        for (int i = 0; i < 16; ++i) co_await bc.adjustBrightness(-5);
    };
    const auto setZero = [](BrightnessController& bc, const Display& d) { return bc.setBrightness(d, 0); };
    const auto dragOut = [](BrightnessController&, const Display& d) -> QCoro::Task<> {
        DisplayCardModel card;
        card.setDisplay(QVariant::fromValue(d));
        card.setTrackWidth(200);
        card.dragTo(-80);
        card.endDrag();
        EXPECT_EQ(card.brightness(), 5.0) << "the knob springs back to what the screen shows";
        co_return;
    };
    const auto profileAtZero = [](BrightnessController&, const Display& d) {
        Profile profile;
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Dark");
        profile.displaySettings = {{d.persistentId(), 0, std::nullopt, 6500, false}};
        return ProfileManager::shared().applyProfile(profile);
    };
    const auto nothing = [](BrightnessController&, const Display&) -> QCoro::Task<> { co_return; };
    const Case cases[] = {
        {"sixteen steps down from 75", Kind::gamma, 75, stepDown16},
        {"level 0", Kind::gamma, std::nullopt, setZero},
        {"the popover's slider dragged out to the left", Kind::gamma, 30, dragOut},
        {"a profile at 0", Kind::gamma, std::nullopt, profileAtZero},
        {"a stored 0", Kind::gamma, 0, nothing},
        {"a stored -50", Kind::gamma, -50, nothing},
        {"a stored INT64_MIN", Kind::gamma, std::numeric_limits<qint64>::min(), nothing},
        {"a monitor that refuses DDC/CI, at level 0", Kind::refusingMonitor, std::nullopt, setZero},
        {"a monitor that refuses DDC/CI, stored 0", Kind::refusingMonitor, 0, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform platform;
        addDisplay(platform, c.kind);
        if (c.stored) {
            DisplayManager::shared();
            test::drainEvents();
            SettingsManager::shared().saveBrightness(*c.stored, listed().persistentId());
            // As the run that stored the level learnt.
            if (c.kind == Kind::refusingMonitor)
                SettingsManager::shared().saveRefusesDDC(listed().persistentId(), true);
        }
        testing::internal::CaptureStdout();
        BrightnessController& bc = start();
        const Display display = listed();
        await(c.action(bc, display));
        testing::internal::GetCapturedStdout();

        EXPECT_EQ(bc.brightness(display), 5);
        EXPECT_EQ(bc.displayBrightness().value(display.persistentId()), 5) << "published";
        EXPECT_EQ(SettingsManager::shared().loadPerDisplayBrightness().value(display.persistentId()), 5)
            << "stored";
        EXPECT_EQ(shown(platform), GammaBrightnessService::composeTable(identity(), 5, std::nullopt))
            << "on the screen";
    }
}

// The panel and monitors that take DDC/CI keep their own ranges.
TEST(GammaLevelFloor, ThePanelAndMonitorsOverDDCGoDownToZero) {
    for (const Kind kind : {Kind::panel, Kind::monitor}) {
        test::FakePlatform platform;
        addDisplay(platform, kind);
        BrightnessController& bc = start();
        const Display display = listed();
        await(bc.setBrightness(display, 0));
        EXPECT_EQ(bc.brightness(display), 0);
        EXPECT_TRUE(platform.gammaTables->writes.empty());
    }
}

// Killed before a change was stored: the screen still shows that run's ramp,
// while the level is unknown. The start puts the screen where the card says it
// is, from the original the killed run kept.
TEST(LevelsAfterARestart, AScreenLeftDimmedWithoutAStoredLevelShowsItsOriginalAgain) {
    for (const Kind kind : {Kind::gamma, Kind::monitor}) {
        test::FakePlatform platform;
        addDisplay(platform, kind);
        const RawGammaRamp original = GammaRamp::identity(256);
        platform.gammaTables->tables[kId] =
            GammaBrightnessService::composeTable(identity(), 95, std::nullopt);
        DisplayManager::shared();
        test::drainEvents();
        platform.gammaOriginalsStore->kept = {{listed().persistentId(), original}};
        BrightnessController& bc = start();
        EXPECT_EQ(bc.brightness(listed()), kind == Kind::gamma ? 100 : 75);
        ASSERT_FALSE(platform.gammaTables->rampWrites.empty());
        EXPECT_EQ(platform.gammaTables->rampWrites.back(), std::pair(kId, original));
        EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty()) << "no level to send";
    }
}

// A monitor whose bus opens but whose writes are refused has its level carried
// by gamma; quitting restores the ramp, so the next start must dim it again,
// once it is known to refuse. One that refuses for the first time at launch
// still holds its level on its own backlight: gamma takes it over only when a
// change the user makes is refused.
TEST(LevelsAfterARestart, AMonitorThatRefusedBeforeIsDimmedAgainAtLaunch) {
    struct Case {
        const char* what;
        bool refusedBefore;
        bool quickDim;
    };
    const Case cases[] = {
        {"refused last run, a level", true, false},
        {"refused last run, a kept Quick Dim", true, true},
        {"refuses for the first time", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform platform;
        addDisplay(platform, Kind::refusingMonitor);
        DisplayManager::shared();
        test::drainEvents();
        const QString key = listed().persistentId();
        SettingsManager& settings = SettingsManager::shared();
        settings.saveBrightness(40, key);
        if (c.refusedBefore) settings.saveRefusesDDC(key, true);
        if (c.quickDim) {
            settings.saveBrightness(20, key);
            settings.saveBrightnessBeforeQuickDim({{key, 40}});
            platform.preferences->setBool(keys::quickDimEnabled, true);
        }
        const qint64 level = c.quickDim ? 20 : 40;

        testing::internal::CaptureStdout();
        BrightnessController& bc = start();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(platform.framebufferI2C->sentFrames().size(),
                  c.refusedBefore ? 1u : size_t(BrightnessController::kDDCWriteAttempts))
            << "tried over DDC/CI, again only where it may be waking";
        EXPECT_EQ(bc.brightness(listed()), level);
        if (!c.refusedBefore) {
            EXPECT_TRUE(platform.gammaTables->writes.empty()) << "the backlight holds the level";
            EXPECT_FALSE(settings.refusesDDC(key));
            testing::internal::CaptureStdout();
            await(bc.adjustBrightness(-5));
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(shown(platform), GammaBrightnessService::composeTable(identity(), 35, std::nullopt))
                << "a refused step is carried by gamma";
            EXPECT_TRUE(settings.refusesDDC(key)) << "and remembered for the next start";
            continue;
        }
        EXPECT_EQ(shown(platform), GammaBrightnessService::composeTable(identity(), level, std::nullopt));
        if (c.quickDim) {
            await(bc.toggleQuickDim());
            EXPECT_EQ(shown(platform), GammaBrightnessService::composeTable(identity(), 40, std::nullopt));
        }
    }
}

// Monitors waking from standby or right after login refuse their first
// messages. A refusal that passes is tried again and never dims by gamma a
// monitor whose own backlight holds the level.
TEST(PassingDDCRefusal, AWriteRefusedOnceThenTakenLeavesTheGammaRampAlone) {
    for (const bool atLaunch : {true, false}) {
        SCOPED_TRACE(atLaunch ? "at launch" : "on a step");
        test::FakePlatform platform;
        addDisplay(platform, Kind::monitor);
        DisplayManager::shared();
        test::drainEvents();
        const QString key = listed().persistentId();
        SettingsManager::shared().saveBrightness(40, key);
        BrightnessController* bc = nullptr;
        if (!atLaunch) bc = &start();
        const size_t framesBefore = platform.framebufferI2C->sentFrames().size();

        platform.framebufferI2C->refuseSends = 1;
        if (atLaunch)
            bc = &start();
        else
            await(bc->adjustBrightness(-5));

        EXPECT_EQ(platform.framebufferI2C->sentFrames().size() - framesBefore, 2u) << "tried again";
        EXPECT_TRUE(platform.gammaTables->writes.empty()) << "never dimmed by gamma";
        EXPECT_TRUE(platform.gammaTables->rampWrites.empty());
        EXPECT_FALSE(SettingsManager::shared().refusesDDC(key));
        EXPECT_FALSE(bc->levelCarriedByGamma(listed()));
        EXPECT_EQ(bc->brightness(listed()), atLaunch ? 40 : 35);
    }
}

// A run that was killed left its ramp on the screen: a monitor dimmed by gamma
// after a refused write, a panel tinted halfway through a transition, a display
// dimmed in software. Whatever carries each display's level now, the start puts
// the ramp that path calls for on the screen, made from the kept original.
TEST(LevelsAfterARestart, AScreenAKilledRunLeftShowsWhatItsPathCallsForNow) {
    struct Case {
        const char* what;
        Kind kind;
        bool nightShift;
        qint64 gammaLevel;  // the level the ramp carries now
    };
    const Case cases[] = {
        {"a monitor that takes DDC/CI again", Kind::monitor, false, 100},
        {"a monitor that takes DDC/CI again, Night Shift on", Kind::monitor, true, 100},
        {"the panel", Kind::panel, false, 100},
        {"the panel, Night Shift on", Kind::panel, true, 100},
        {"dimmed in software", Kind::gamma, false, 40},
        {"dimmed in software, Night Shift on", Kind::gamma, true, 40},
    };
    // A calibrated original, so that no identity table can pass for it.
    RawGammaRamp original = GammaRamp::identity(256);
    for (auto* channel : {&original.red, &original.green, &original.blue})
        for (auto& level : *channel) level = uint16_t(level * 0.8);
    const GammaTable originalTable = GammaRamp::toTable(original);
    constexpr qint64 kTint = 3400;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform platform;
        addDisplay(platform, c.kind);
        // What the killed run left on the screen.
        platform.gammaTables->tables[kId] = GammaBrightnessService::composeTable(originalTable, 40, 5000);
        DisplayManager::shared();
        test::drainEvents();
        const QString key = listed().persistentId();
        platform.gammaOriginalsStore->kept = {{key, original}};
        SettingsManager& settings = SettingsManager::shared();
        settings.saveBrightness(40, key);
        if (c.kind == Kind::monitor) settings.saveRefusesDDC(key, true);
        if (c.nightShift) {
            platform.preferences->setBool(keys::nightShiftEnabled, true);
            platform.preferences->setInteger(keys::nightShiftTemperature, kTint);
        }

        start();
        EXPECT_EQ(shown(platform), GammaBrightnessService::composeTable(
                                       originalTable, c.gammaLevel,
                                       c.nightShift ? std::optional<qint64>(kTint) : std::nullopt));
        if (c.kind == Kind::monitor) {
            EXPECT_EQ(platform.framebufferI2C->sentFrames().size(), 1u) << "the level went over DDC/CI";
            EXPECT_FALSE(settings.refusesDDC(key)) << "a monitor that takes its level again";
        }
    }
}

}  // namespace
