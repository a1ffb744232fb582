/*
 * Drives the popover's view models (display cards, the Quick Dim button, the root display list,
 * Night Shift and profiles) against the shared controllers on the fake platform, with no view
 * built. Each case builds a model, acts on it, then calls settle() so that spawned operations and
 * DDC/CI writes finish before it reads the controllers or the bytes sent. A check made before
 * settle() shows that a call only starts work: the model shows the new value while the controller
 * still holds the old one. PopoverModels lists all three displays; ProfilesSection lists two and
 * also creates the profile manager.
 */
#include <gtest/gtest.h>

#include "automation/ProfileManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "popover/PopoverFixture.h"
#include "shell/DisplayCardModel.h"
#include "shell/NightShiftModel.h"
#include "shell/PopoverModel.h"
#include "shell/ProfilesModel.h"
#include "shell/QuickDimModel.h"

using namespace dovra;

namespace {

class PopoverModels : public test::PopoverFixture {
protected:
    // Every case starts with the panel, the Dell and the LG listed and the brightness controller
    // created, so listed() and key() find all three ids.
    void SetUp() override {
        addDisplays();
        listDisplays();
    }

    // Returns a new card for a listed display with a track `width` points wide; two calls give two
    // separate models, and both read the level the controller has recorded.
    std::unique_ptr<DisplayCardModel> card(DisplayId id, double width = 200) {
        auto model = std::make_unique<DisplayCardModel>();
        model->setDisplay(QVariant::fromValue(listed(id)));
        model->setTrackWidth(width);
        return model;
    }

    BrightnessController& brightness() { return BrightnessController::shared(); }
};

// A level the controller recorded shows as is, and a display with none shows 75. The knob travels
// the track minus its 14-pt width, so 75 on a 200-pt track puts it at 0.75 × 186 = 139.5.
TEST_F(PopoverModels, ACardShowsTheRecordedLevelOr75) {
    test::await(brightness().setBrightness(listed(kDellId), 40));
    EXPECT_EQ(card(kDellId)->brightness(), 40);
    EXPECT_EQ(card(kDellId)->readout(), "40%");
    const auto unrecorded = card(kLgId);
    EXPECT_EQ(unrecorded->brightness(), 75);
    EXPECT_EQ(unrecorded->readout(), "75%");
    EXPECT_DOUBLE_EQ(unrecorded->knobX(), 0.75 * (200 - 14));
}

// A card with no display starts at 100, and a drag ended on it must record no level for any
// display.
TEST_F(PopoverModels, ACardWithoutADisplayStaysAt100AndSendsNothing) {
    DisplayCardModel model;
    EXPECT_EQ(model.brightness(), 100);
    model.setTrackWidth(200);
    model.dragTo(50);
    model.endDrag();
    settle();
    EXPECT_TRUE(brightness().displayBrightness().isEmpty());
}

TEST_F(PopoverModels, TheCardFollowsLevelsSetElsewhere) {
    const auto dell = card(kDellId);
    const auto lg = card(kLgId);
    // A hot key steps every display.
    test::await(brightness().adjustBrightness(+5));
    // Neither monitor had a recorded level, so the +5 step goes from the default 75 to 80.
    EXPECT_EQ(dell->brightness(), 80);
    EXPECT_EQ(lg->readout(), "80%");
    // Quick Dim dims and restores.
    test::await(brightness().toggleQuickDim());
    // The card follows the dimmed level, and the second toggle brings back the 80 that dimming
    // replaced.
    EXPECT_EQ(dell->brightness(), 20);
    test::await(brightness().toggleQuickDim());
    EXPECT_EQ(dell->brightness(), 80);
}

TEST_F(PopoverModels, ADragMovesOnlyTheCardUntilItEnds) {
    const auto dell = card(kDellId);
    // Drag positions map to the full track width: 109.4 / 200 = 0.547, so the level is 54.7, the
    // fill is as wide as the pointer's x, and the readout drops the fraction.
    dell->dragTo(109.4);  // 54.7 %
    EXPECT_DOUBLE_EQ(dell->brightness(), 54.7);
    EXPECT_EQ(dell->readout(), "54%");
    EXPECT_DOUBLE_EQ(dell->fillWidth(), 109.4);
    settle();
    EXPECT_FALSE(brightness().displayBrightness().contains(key(kDellId))) << "nothing sent during the drag";

    // Positions left of the track or past its end clamp to 0 and 100.
    dell->dragTo(-20);
    EXPECT_EQ(dell->brightness(), 0);
    dell->dragTo(400);
    EXPECT_EQ(dell->brightness(), 100);
    // Back to 109.4, so the release sends 54.7, which the controller records as 54 and the DDC/CI
    // write carries as 54.
    dell->dragTo(109.4);

    dell->endDrag();
    // The write is started, not awaited: the engine has not run yet.
    EXPECT_FALSE(brightness().displayBrightness().contains(key(kDellId)));
    settle();
    EXPECT_EQ(brightness().displayBrightness().value(key(kDellId)), 54);
    EXPECT_EQ(ddcLevels("card0-DP-1"), std::vector<int>{54});
    EXPECT_EQ(dell->brightness(), 54) << "the card takes over the recorded level";
}

// The controller already holds 54, so the truncated 54.7 changes nothing, and the card keeps its
// fractional drag value instead of snapping back to 54.
TEST_F(PopoverModels, ALevelThatDoesNotChangeLeavesTheFractionalValue) {
    test::await(brightness().setBrightness(listed(kDellId), 54));
    const auto dell = card(kDellId);
    dell->dragTo(109.4);
    dell->endDrag();
    settle();
    EXPECT_DOUBLE_EQ(dell->brightness(), 54.7);
    EXPECT_EQ(dell->readout(), "54%");
}

TEST_F(PopoverModels, AnotherDisplaysChangeDoesNotDisturbADrag) {
    test::await(brightness().setBrightness(listed(kDellId), 30));
    const auto dell = card(kDellId);
    dell->dragTo(150);
    test::await(brightness().setBrightness(listed(kLgId), 10));
    // 150 of 200 is 75. A change to the LG during the Dell's drag must not replace the dragged 75
    // with the Dell's recorded 30.
    EXPECT_DOUBLE_EQ(dell->brightness(), 75);
}

TEST_F(PopoverModels, ArrowKeysStepTheLevelAndSendIt) {
    test::await(brightness().setBrightness(listed(kDellId), 100));
    const auto dell = card(kDellId);
    // From 100 a step up stays clamped at 100; the next step down lands on 99.
    dell->step(+1);
    settle();
    EXPECT_EQ(brightness().displayBrightness().value(key(kDellId)), 100);
    dell->step(-1);
    settle();
    EXPECT_EQ(brightness().displayBrightness().value(key(kDellId)), 99);
    EXPECT_EQ(dell->brightness(), 99);
}

TEST_F(PopoverModels, QuickDimButtonFollowsAndToggles) {
    QuickDimModel quickDim;
    int changes = 0;
    QObject::connect(&quickDim, &QuickDimModel::quickDimEnabledChanged, [&] { ++changes; });
    // toggle() only starts the operation, and the button reads the controller's state. So the
    // state and the changed signal come only after settle(), and the signal comes once.
    quickDim.toggle();
    EXPECT_FALSE(quickDim.quickDimEnabled()) << "started, not awaited";
    settle();
    EXPECT_TRUE(quickDim.quickDimEnabled());
    EXPECT_EQ(changes, 1);
    quickDim.toggle();
    settle();
    EXPECT_FALSE(quickDim.quickDimEnabled());
}

TEST_F(PopoverModels, RootListsDisplaysWithDividersBetweenCardsOnly) {
    PopoverModel popover;
    const QVariantList list = popover.displays();
    ASSERT_EQ(list.size(), 3);
    std::vector<bool> dividers;
    std::vector<DisplayId> ids;
    for (const QVariant& entry : list) {
        dividers.push_back(entry.toMap().value("showsDivider").toBool());
        ids.push_back(entry.toMap().value("display").value<Display>().id);
    }
    // Each entry has a divider flag that is false only on the last one, and the order is the
    // display manager's order.
    EXPECT_EQ(dividers, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(ids, (std::vector<DisplayId>{kPanelId, kDellId, kLgId}));
    EXPECT_TRUE(popover.hasDisplays());
    EXPECT_EQ(popover.connectionStatus(), "Connected");

    // A monitor unplugged while the popover is open.
    int changes = 0;
    QObject::connect(&popover, &PopoverModel::displaysChanged, [&] { ++changes; });
    // resize(1) keeps only the panel. The refresh must emit displaysChanged once, and the single
    // entry left has no divider.
    platform.displayServices->displays.resize(1);
    test::await(DisplayManager::shared().refreshDisplays());
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(popover.displays().size(), 1);
    EXPECT_FALSE(popover.displays()[0].toMap().value("showsDivider").toBool());

    // With no displays left, the list empties and the status text switches to No Displays.
    platform.displayServices->displays.clear();
    test::await(DisplayManager::shared().refreshDisplays());
    EXPECT_TRUE(popover.displays().isEmpty());
    EXPECT_FALSE(popover.hasDisplays());
    EXPECT_EQ(popover.connectionStatus(), "No Displays");
}

TEST_F(PopoverModels, NightShiftSliderIsStillWhileOffButReleaseStillSends) {
    auto& controller = ColorTemperatureController::shared();
    settle();
    NightShiftModel model;
    model.setTrackWidth(200);
    ASSERT_FALSE(model.isEnabled());
    EXPECT_EQ(model.temperature(), 6500);
    EXPECT_DOUBLE_EQ(model.trackOpacity(), 0.4);
    // With Night Shift off, the slider ignores drags, stays at 6500 and is dimmed to 0.4 opacity.
    model.dragTo(100);
    EXPECT_EQ(model.temperature(), 6500);
    EXPECT_EQ(model.readout(), "6500K");
    const QString key = QStringLiteral("nightShiftTemperature");
    // The stored value is removed first, so the check after endDrag() shows that the release wrote
    // it again even though it did not change.
    platform.preferences->removeValue(key);
    model.endDrag();
    settle();
    EXPECT_EQ(controller.globalTemperature(), 6500);
    EXPECT_EQ(platform.preferences->storedValue(key).toLongLong(), 6500)
        << "the unchanged value is still sent and saved";
}

TEST_F(PopoverModels, NightShiftSwitchAndDragWhileOn) {
    auto& controller = ColorTemperatureController::shared();
    settle();
    NightShiftModel model;
    model.setTrackWidth(200);
    // requestEnabled() only asks the controller. isEnabled() mirrors the controller, so it turns
    // true only after settle().
    model.requestEnabled(true);
    EXPECT_FALSE(model.isEnabled()) << "the switch moves only once the controller changed";
    settle();
    ASSERT_TRUE(model.isEnabled());
    EXPECT_DOUBLE_EQ(model.trackOpacity(), 1.0);

    model.dragTo(114.8);  // 6500 - 3800 * 0.574 = 4318.8
    EXPECT_NEAR(model.temperature(), 4318.8, 1e-9);
    EXPECT_EQ(model.readout(), "4318K");
    // The slider runs from 6500 at the left end to 2700 at the right end and clamps outside the
    // track.
    model.dragTo(-10);
    EXPECT_EQ(model.temperature(), 6500);
    model.dragTo(500);
    EXPECT_EQ(model.temperature(), 2700);
    // During the drag the controller still holds 6500. The release sends 4318.8, and afterwards
    // both the controller and the model report 4318.
    model.dragTo(114.8);
    EXPECT_EQ(controller.globalTemperature(), 6500);
    model.endDrag();
    settle();
    EXPECT_EQ(controller.globalTemperature(), 4318);
    EXPECT_EQ(model.temperature(), 4318);

    // A profile or a transition moves the slider too.
    test::await(controller.setGlobalTemperature(3000));
    EXPECT_EQ(model.temperature(), 3000);
    // 3000 lies 300 K above the warm end of the 3800 K range, and the knob travels 200 - 18 = 182
    // points, so knobX = (1 - 300/3800) × 182.
    EXPECT_DOUBLE_EQ(model.knobX(), (1 - 300.0 / 3800) * (200 - 18));

    // One step is 100 K, so 3000 moves to 2900.
    model.step(+1);  // warmer
    settle();
    EXPECT_EQ(controller.globalTemperature(), 2900);
    model.requestEnabled(false);
    settle();
    EXPECT_FALSE(model.isEnabled());
}

class ProfilesSection : public test::PopoverFixture {
protected:
    // Two displays are listed and the profile manager is created; the tests expect it to start
    // with Work, Movie and Night.
    void SetUp() override {
        addDisplays(2);
        listDisplays();
        ProfileManager::shared();
        settle();
    }

    static std::vector<QString> names(const ProfilesModel& model) {
        std::vector<QString> out;
        for (const QVariant& p : model.profiles()) out.push_back(p.toMap().value("name").toString());
        return out;
    }
    // One bool per pill, true where the pill's id equals the model's active id, so pills are
    // matched by id and not by name.
    static std::vector<bool> active(const ProfilesModel& model) {
        std::vector<bool> out;
        for (const QVariant& p : model.profiles())
            out.push_back(p.toMap().value("id").toString() == model.activeProfileId());
        return out;
    }
};

TEST_F(ProfilesSection, TheActivePillGoesById) {
    ProfilesModel model;
    EXPECT_EQ(names(model), (std::vector<QString>{"Work", "Movie", "Night"}));
    EXPECT_EQ(active(model), (std::vector<bool>{false, false, false}));

    // apply() takes an index into the listed profiles; index 1 is Movie.
    model.apply(1);
    settle();
    EXPECT_EQ(active(model), (std::vector<bool>{false, true, false}));
    // The active id is the profile's UUID without braces, in upper case.
    EXPECT_EQ(model.activeProfileId(),
              ProfileManager::shared().activeProfile()->id.toString(QUuid::WithoutBraces).toUpper());

    // Renamed after it was applied: still the active pill.
    ProfileManager::shared().renameProfile(ProfileManager::shared().profiles()[1].id,
                                           QStringLiteral("Cinema"));
    EXPECT_EQ(names(model), (std::vector<QString>{"Work", "Cinema", "Night"}));
    EXPECT_EQ(active(model), (std::vector<bool>{false, true, false}));

    // Indexes below zero or past the last profile are ignored, so Movie stays active.
    model.apply(-1);
    model.apply(3);
    settle();
    EXPECT_EQ(active(model), (std::vector<bool>{false, true, false}));
}

TEST_F(ProfilesSection, CreateWithAnEmptyNameCreatesNothing) {
    ProfilesModel model;
    model.openNewProfile();
    EXPECT_TRUE(model.showingNewProfile());
    // Create with no name typed closes the sheet and adds no profile.
    model.createNewProfile();
    settle();
    EXPECT_FALSE(model.showingNewProfile());
    EXPECT_EQ(ProfileManager::shared().profiles().size(), 3u);

    model.openNewProfile();
    model.setNewProfileName(QStringLiteral("Draft"));
    // Cancel closes the sheet, clears the typed name and creates nothing.
    model.cancelNewProfile();
    EXPECT_FALSE(model.showingNewProfile());
    EXPECT_EQ(model.newProfileName(), "");
    settle();
    EXPECT_EQ(ProfileManager::shared().profiles().size(), 3u);
}

TEST_F(ProfilesSection, ANewProfileIsCapturedFromTheCurrentState) {
    test::await(BrightnessController::shared().setBrightness(listed(kPanelId), 30));
    test::await(BrightnessController::shared().setBrightness(listed(kDellId), 64));
    ProfilesModel model;
    model.openNewProfile();
    model.setNewProfileName(QStringLiteral("Evening"));
    // createNewProfile() closes the sheet at once, but the typed name is cleared only when the
    // profile exists, which is after settle().
    model.createNewProfile();
    EXPECT_FALSE(model.showingNewProfile());
    EXPECT_EQ(model.newProfileName(), "Evening") << "emptied once the profile exists";
    settle();
    EXPECT_EQ(model.newProfileName(), "");

    const auto& profiles = ProfileManager::shared().profiles();
    ASSERT_EQ(profiles.size(), 4u);
    const Profile& created = profiles.back();
    EXPECT_EQ(created.name, "Evening");
    // The new profile holds one entry per listed display, with the levels set above.
    ASSERT_EQ(created.displaySettings.size(), 2u);
    EXPECT_EQ(created.settings(key(kPanelId))->brightness, 30);
    EXPECT_EQ(created.settings(key(kDellId))->brightness, 64);
    EXPECT_EQ(names(model).back(), "Evening");
    EXPECT_EQ(active(model).back(), false) << "created, not applied";

    // Blank names are kept as typed; duplicates get their own pill.
    model.setNewProfileName(QStringLiteral("  "));
    model.createNewProfile();
    model.setNewProfileName(QStringLiteral("Evening"));
    model.createNewProfile();
    settle();
    EXPECT_EQ(names(model), (std::vector<QString>{"Work", "Movie", "Night", "Evening", "  ", "Evening"}));
}

}  // namespace
