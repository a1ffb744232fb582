/*
 * Tests ProfileManager: loading the stored profile list and the active profile id, applying a
 * profile's per-display settings through BrightnessController and ColorTemperatureController,
 * capturing the current settings into profiles, and editing them. Each test sets the fake
 * preferences and displays before calling ProfileManager::shared(), so loading reads them, and
 * saved results are compared through SettingsManager::loadProfiles.
 */
#include <gtest/gtest.h>

#include "automation/AutomationTestSupport.h"
#include "automation/ProfileManager.h"
#include "display/BrightnessController.h"
#include "nightshift/ColorTemperatureController.h"

using namespace dovra;
using namespace dovra::test;

namespace {

// Profile names in list order.
std::vector<QString> namesOf(const std::vector<Profile>& profiles) {
    std::vector<QString> names;
    for (const auto& p : profiles) names.push_back(p.name);
    return names;
}

// The built-in profile names in the order loading creates them.
const std::vector<QString> kBuiltInNames{"Work", "Movie", "Night"};

// Fields are key, brightness, contrast (nullopt leaves contrast alone), colour temperature in
// kelvin, and the night-shift flag.
DisplaySettings entry(const QString& key, qint64 brightness, std::optional<qint64> contrast, qint64 kelvin,
                      bool nightShift) {
    return DisplaySettings{key, brightness, contrast, kelvin, nightShift};
}

// The active id is expected in preferences as upper-case text without braces.
QString upperId(const Profile& profile) { return profile.id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace

// --- loading ---

class ProfileLoadingTest : public AutomationTest {};

// With nothing stored, the built-ins are created and saved, no unreadable backup is written,
// nothing is active and auto-activation starts enabled.
TEST_F(ProfileLoadingTest, NothingStoredCreatesAndStoresTheBuiltIns) {
    ProfileManager& manager = ProfileManager::shared();
    EXPECT_EQ(namesOf(manager.profiles()), kBuiltInNames);
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());
    EXPECT_FALSE(platform.preferences->contains(keys::profilesUnreadable));
    EXPECT_FALSE(manager.activeProfile());
    EXPECT_TRUE(manager.autoActivationEnabled());
}

// "[]" reads as a valid empty list, so it is replaced by the built-ins without being kept aside as
// unreadable.
TEST_F(ProfileLoadingTest, EmptyStoredListIsReplacedWithoutBackup) {
    platform.preferences->setData(keys::profiles, QByteArray("[]"));
    ProfileManager& manager = ProfileManager::shared();
    EXPECT_EQ(namesOf(manager.profiles()), kBuiltInNames);
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());
    EXPECT_FALSE(platform.preferences->contains(keys::profilesUnreadable));
}

// The bytes cannot be read as profiles, so they are copied unchanged to profilesUnreadable before
// the built-ins are saved over keys::profiles.
TEST_F(ProfileLoadingTest, UnreadableStoredListIsKeptAsideBeforeTheBuiltInsReplaceIt) {
    const QByteArray unreadable(R"([{"id":"not a profile"}])");
    platform.preferences->setData(keys::profiles, unreadable);
    ProfileManager& manager = ProfileManager::shared();
    EXPECT_EQ(namesOf(manager.profiles()), kBuiltInNames);
    EXPECT_EQ(platform.preferences->dataValue(keys::profilesUnreadable), unreadable);
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());
}

// The stored order B, A is kept, and the stored value is not written again.
TEST_F(ProfileLoadingTest, StoredListIsLoadedInOrderAndNotRewritten) {
    storeProfiles({makeProfile("B"), makeProfile("A")});
    const QVariant before = platform.preferences->storedValue(keys::profiles);
    ProfileManager& manager = ProfileManager::shared();
    EXPECT_EQ(namesOf(manager.profiles()), (std::vector<QString>{"B", "A"}));
    EXPECT_EQ(platform.preferences->storedValue(keys::profiles), before);
}

// Only text in plain hyphenated form that names a listed profile restores it, in either case.
// Braces, other text, an unlisted id or a non-text value all leave nothing active.
TEST_F(ProfileLoadingTest, ActiveProfileIdentifierIsRestoredOnlyFromValidMatchingText) {
    const Profile first = makeProfile("First");
    const Profile second = makeProfile("Second");
    const QString plain = second.id.toString(QUuid::WithoutBraces);
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"upper case", QVariant(plain.toUpper()), "Second"},
        {"lower case", QVariant(plain.toLower()), "Second"},
        {"braces", QVariant(second.id.toString(QUuid::WithBraces)), std::nullopt},
        {"not a uuid", QVariant(QStringLiteral("Second")), std::nullopt},
        {"unmatched uuid", QVariant(QUuid::createUuid().toString(QUuid::WithoutBraces)), std::nullopt},
        {"not a text", QVariant(qint64(7)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fresh;
        storeProfiles({first, second});
        if (c.stored) fresh.preferences->setValue(keys::activeProfileId, *c.stored);
        ProfileManager& manager = ProfileManager::shared();
        if (c.expected) {
            ASSERT_TRUE(manager.activeProfile());
            EXPECT_EQ(manager.activeProfile()->name, *c.expected);
        } else {
            EXPECT_FALSE(manager.activeProfile());
        }
    }
}

// A random id cannot name one of the built-ins, so nothing becomes active.
TEST_F(ProfileLoadingTest, StaleActiveIdentifierWithBuiltInsLeavesNoActiveProfile) {
    platform.preferences->setString(keys::activeProfileId,
                                    QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_FALSE(ProfileManager::shared().activeProfile());
}

// --- applying ---

class ProfileApplyTest : public AutomationTest {};

// X is connected and has an entry, so it changes. Z has an entry but is not connected, so it is
// skipped. Y has no entry and is left untouched. Every DDC/CI write goes to X's framebuffer, and
// at least one write happens.
TEST_F(ProfileApplyTest, SettingsForOneOfTwoDisplaysChangeOnlyThatDisplay) {
    connectDisplays({X, Y});
    ProfileManager& manager = ProfileManager::shared();
    Profile profile = makeProfile("Evening");
    profile.displaySettings = {entry(keyOf(X), 40, 60, 4000, true), entry(keyOf(Z), 10, 10, 3000, false)};

    await(manager.applyProfile(profile));

    BrightnessController& brightness = BrightnessController::shared();
    EXPECT_EQ(brightness.displayBrightness(), (LevelMap{{keyOf(X), 40}}));
    EXPECT_EQ(brightness.displayContrast(), (LevelMap{{keyOf(X), 60}}));
    ColorTemperatureController& colour = ColorTemperatureController::shared();
    EXPECT_EQ(colour.temperature(displayOf(X)), 4000);
    EXPECT_TRUE(colour.isEnabled());
    EXPECT_FALSE(brightness.quickDimEnabled());
    ASSERT_TRUE(manager.activeProfile());
    EXPECT_EQ(*manager.activeProfile(), profile);
    EXPECT_EQ(platform.preferences->stringValue(keys::activeProfileId), upperId(profile));
    for (const auto& sent : platform.framebufferI2C->sent) EXPECT_EQ(sent.framebuffer, framebufferOf(X));
    EXPECT_FALSE(platform.framebufferI2C->sent.empty());
}

// With contrast nullopt, only brightness is set and the contrast map stays empty.
TEST_F(ProfileApplyTest, EntryWithoutContrastLeavesContrastAlone) {
    connectDisplays({X});
    Profile profile = makeProfile("NoContrast");
    profile.displaySettings = {entry(keyOf(X), 55, std::nullopt, 6500, false)};
    await(ProfileManager::shared().applyProfile(profile));
    EXPECT_EQ(BrightnessController::shared().displayBrightness().value(keyOf(X)), 55);
    EXPECT_TRUE(BrightnessController::shared().displayContrast().isEmpty());
}

// The entries are listed Y then X, but the test expects them applied in display order X, Y, so Y's
// values come last.
TEST_F(ProfileApplyTest, LastDisplayWithAnEntryDecidesNightShift) {
    connectDisplays({X, Y});
    Profile profile = makeProfile("Mixed");
    profile.displaySettings = {entry(keyOf(Y), 50, 50, 5000, false), entry(keyOf(X), 50, 50, 3000, true)};
    await(ProfileManager::shared().applyProfile(profile));
    // Applied in display order X, Y: Y's "off" comes last, and its temperature is the global one.
    EXPECT_FALSE(ColorTemperatureController::shared().isEnabled());
    EXPECT_EQ(ColorTemperatureController::shared().globalTemperature(), 5000);
}

// The built-in "Work" has no display settings, so applying it captures the displays instead of
// changing them: X has stored brightness 30, while the other values default to 75, 75, 6500 and
// off. Quick Dim is neither toggled nor taken from the profile, and no gamma table is written. The
// captured profile replaces the list entry, becomes active and is saved.
TEST_F(ProfileApplyTest, ProfileWithoutSettingsCapturesTheDisplaysInstead) {
    platform.preferences->setDictionary(keys::perDisplayBrightness, {{keyOf(X), 30}});
    connectDisplays({X, Y});
    ProfileManager& manager = ProfileManager::shared();
    Profile work = manager.profiles().front();
    work.quickDimEnabled = true;  // differs from the controller, yet Quick Dim is left alone

    await(manager.applyProfile(work));

    BrightnessController& brightness = BrightnessController::shared();
    EXPECT_EQ(brightness.displayBrightness(), (LevelMap{{keyOf(X), 30}}));
    EXPECT_FALSE(brightness.quickDimEnabled());
    EXPECT_TRUE(platform.gammaTables->writes.empty());
    const Profile& stored = manager.profiles().front();
    ASSERT_EQ(stored.displaySettings.size(), 2u);
    EXPECT_EQ(stored.displaySettings[0], entry(keyOf(X), 30, 75, 6500, false));
    EXPECT_EQ(stored.displaySettings[1], entry(keyOf(Y), 75, 75, 6500, false));
    EXPECT_FALSE(stored.quickDimEnabled);
    ASSERT_TRUE(manager.activeProfile());
    EXPECT_EQ(*manager.activeProfile(), stored);
    EXPECT_EQ(platform.preferences->stringValue(keys::activeProfileId), upperId(work));
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());
}

// A profile with no settings that is not in the list leaves nothing active and the list unchanged,
// yet its id is still written to preferences.
TEST_F(ProfileApplyTest, ProfileWithoutSettingsThatIsNotListedLeavesNoActiveProfile) {
    connectDisplays({X});
    ProfileManager& manager = ProfileManager::shared();
    const Profile stranger = makeProfile("Stranger");
    await(manager.applyProfile(stranger));
    EXPECT_FALSE(manager.activeProfile());
    EXPECT_EQ(platform.preferences->stringValue(keys::activeProfileId), upperId(stranger));
    EXPECT_EQ(namesOf(manager.profiles()), kBuiltInNames);
}

// Quick Dim is expected to end at the profile's value in all six cases, whether or not they differ
// at the start. The active copy equals the profile that was passed in.
TEST_F(ProfileApplyTest, QuickDimStepTogglesOnlyWhenStatesDiffer) {
    struct Case {
        // When false, the profile has no entries and no display is connected. When true, the only
        // entry is for Z, which is not connected.
        bool withSettings;  // case "settings", else case "no display connected"
        bool controllerDimmed;
        bool profileDimmed;
    };
    const Case cases[] = {{false, false, false}, {false, false, true}, {false, true, false},
                          {false, true, true},   {true, false, true},  {true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "settings " << c.withSettings << " controller "
                                        << c.controllerDimmed << " profile " << c.profileDimmed);
        FakePlatform fresh;
        BrightnessController& brightness = BrightnessController::shared();
        // Toggling from the default off state turns Quick Dim on, and the next line checks that
        // precondition.
        if (c.controllerDimmed) await(brightness.toggleQuickDim());
        ASSERT_EQ(brightness.quickDimEnabled(), c.controllerDimmed);
        Profile profile = makeProfile("Dim");
        profile.quickDimEnabled = c.profileDimmed;
        if (c.withSettings) profile.displaySettings = {entry(keyOf(Z), 10, 10, 3000, false)};

        await(ProfileManager::shared().applyProfile(profile));

        EXPECT_EQ(brightness.quickDimEnabled(), c.profileDimmed);
        ASSERT_TRUE(ProfileManager::shared().activeProfile());
        EXPECT_EQ(*ProfileManager::shared().activeProfile(), profile);
    }
}

// --- capturing ---

class ProfileCaptureTest : public AutomationTest {};

// Brightness 120 becomes 100 and -5 becomes 0. Contrast -1 becomes 0 and 101 becomes 100. Z has no
// stored levels, so it gets 75 for both. The stored 2000 K is captured as 2700 on every display,
// together with night shift on.
TEST_F(ProfileCaptureTest, CapturedLevelsAreClampedAndMissingOnesAre75) {
    platform.preferences->setDictionary(keys::perDisplayBrightness, {{keyOf(X), 120}, {keyOf(Y), -5}});
    platform.preferences->setDictionary(keys::perDisplayContrast, {{keyOf(X), -1}, {keyOf(Y), 101}});
    platform.preferences->setInteger(keys::nightShiftTemperature, 2000);
    platform.preferences->setBool(keys::nightShiftEnabled, true);
    connectDisplays({X, Y, Z});

    const Profile created = await(ProfileManager::shared().createProfile("Captured"));

    ASSERT_EQ(created.displaySettings.size(), 3u);
    EXPECT_EQ(created.displaySettings[0], entry(keyOf(X), 100, 0, 2700, true));
    EXPECT_EQ(created.displaySettings[1], entry(keyOf(Y), 0, 100, 2700, true));
    EXPECT_EQ(created.displaySettings[2], entry(keyOf(Z), 75, 75, 2700, true));
}

// 9000 K is captured as 6500. Night shift is not enabled in preferences, so it is captured as off.
TEST_F(ProfileCaptureTest, TemperatureAboveNeutralIsCapturedAs6500) {
    platform.preferences->setInteger(keys::nightShiftTemperature, 9000);
    connectDisplays({X});
    const Profile created = await(ProfileManager::shared().createProfile("Warm"));
    ASSERT_EQ(created.displaySettings.size(), 1u);
    EXPECT_EQ(created.displaySettings[0].colorTemperature, 6500);
    EXPECT_FALSE(created.displaySettings[0].nightShiftEnabled);
}

// --- creating and editing ---

class ProfileEditingTest : public AutomationTest {};

// The clock at 1000 sets both timestamps. The empty name is accepted, and no display is connected,
// so there are no settings. Quick Dim is taken from the controller, which was turned on just
// before. The profile is appended as the fourth entry, saved, and not made active.
TEST_F(ProfileEditingTest, CreatedProfileIsAppendedStoredAndNotActive) {
    platform.clock->set(1000.0);
    ProfileManager& manager = ProfileManager::shared();
    await(BrightnessController::shared().toggleQuickDim());
    const Profile created = await(manager.createProfile(""));
    EXPECT_EQ(created.name, "");
    EXPECT_TRUE(created.displaySettings.empty());
    EXPECT_TRUE(created.triggers.empty());
    EXPECT_TRUE(created.quickDimEnabled);
    EXPECT_EQ(created.createdAt, 1000.0);
    EXPECT_EQ(created.modifiedAt, 1000.0);
    ASSERT_EQ(manager.profiles().size(), 4u);
    EXPECT_EQ(manager.profiles().back(), created);
    EXPECT_FALSE(manager.activeProfile());
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());
    // A second profile of the same name gets its own identifier.
    const Profile again = await(manager.createProfile(""));
    EXPECT_NE(again.id, created.id);
}

// The caller's copy, with its new name, is what gets stored. The Z entry is kept because Z is not
// connected. X's entry is replaced by the captured 20, 75, 6500 and off, and modifiedAt comes from
// the clock.
TEST_F(ProfileEditingTest, UpdateMergesCapturesKeepsOtherEntriesAndTakesTheCallersCopy) {
    platform.preferences->setDictionary(keys::perDisplayBrightness, {{keyOf(X), 20}});
    connectDisplays({X});
    ProfileManager& manager = ProfileManager::shared();
    Profile profile = manager.profiles()[1];
    profile.name = "Renamed by caller";
    profile.displaySettings = {entry(keyOf(Z), 1, 2, 3000, true), entry(keyOf(X), 99, 99, 3000, true)};
    platform.clock->set(500.0);

    await(manager.updateProfileWithCurrentSettings(profile));

    const Profile& stored = manager.profiles()[1];
    EXPECT_EQ(stored.name, "Renamed by caller");
    ASSERT_EQ(stored.displaySettings.size(), 2u);
    EXPECT_EQ(stored.displaySettings[0], entry(keyOf(Z), 1, 2, 3000, true));
    EXPECT_EQ(stored.displaySettings[1], entry(keyOf(X), 20, 75, 6500, false));
    EXPECT_EQ(stored.modifiedAt, 500.0);
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());
}

// All four edits target an unknown id. The list and the preference write count stay exactly the
// same.
TEST_F(ProfileEditingTest, EditsOfAnUnknownIdentifierChangeAndStoreNothing) {
    ProfileManager& manager = ProfileManager::shared();
    const std::vector<Profile> before = manager.profiles();
    const int writes = platform.preferences->writes;
    const QUuid unknown = QUuid::createUuid();
    AutoActivationTrigger trigger;
    trigger.id = QUuid::createUuid();

    manager.renameProfile(unknown, "x");
    manager.addTrigger(trigger, unknown);
    manager.removeTrigger(trigger.id, unknown);
    await(manager.updateProfileWithCurrentSettings(makeProfile("unknown")));

    EXPECT_EQ(manager.profiles(), before);
    EXPECT_EQ(platform.preferences->writes, writes);
}

// The name is stored verbatim, spaces included, and modifiedAt takes the clock. profilesChanged
// fires, while the active copy keeps its old name "Work".
TEST_F(ProfileEditingTest, RenameKeepsTextAndLeavesTheActiveCopyAlone) {
    ProfileManager& manager = ProfileManager::shared();
    const Profile work = manager.profiles().front();
    await(manager.applyProfile(work));
    platform.clock->set(777.0);
    int changes = 0;
    QObject::connect(&manager, &ProfileManager::profilesChanged, [&] { ++changes; });

    manager.renameProfile(work.id, "  Office  ");

    EXPECT_EQ(manager.profiles().front().name, "  Office  ");
    EXPECT_EQ(manager.profiles().front().modifiedAt, 777.0);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(manager.activeProfile()->name, "Work");
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());
}

// addTrigger appends without any check, so the same trigger appears twice. Each edit stamps
// modifiedAt from the clock and saves the list.
TEST_F(ProfileEditingTest, TriggersAreAppendedUncheckedAndRemovedByIdentifier) {
    ProfileManager& manager = ProfileManager::shared();
    const QUuid movie = manager.profiles()[1].id;
    AutoActivationTrigger trigger;
    trigger.id = QUuid::createUuid();
    trigger.type = AutoActivationTrigger::TriggerType::powerSource;

    platform.clock->set(10.0);
    manager.addTrigger(trigger, movie);
    manager.addTrigger(trigger, movie);  // duplicates are accepted
    EXPECT_EQ(manager.profiles()[1].triggers, (std::vector<AutoActivationTrigger>{trigger, trigger}));
    EXPECT_EQ(manager.profiles()[1].modifiedAt, 10.0);
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());

    // An identifier the profile does not hold still counts as an edit.
    platform.clock->set(20.0);
    // Taken so the next assertion can prove the removal of an unknown id still saved the list.
    const int writes = platform.preferences->writes;
    manager.removeTrigger(QUuid::createUuid(), movie);
    EXPECT_EQ(manager.profiles()[1].triggers.size(), 2u);
    EXPECT_EQ(manager.profiles()[1].modifiedAt, 20.0);
    EXPECT_GT(platform.preferences->writes, writes);

    platform.clock->set(30.0);
    // Both copies share one id, so a single removal empties the trigger list.
    manager.removeTrigger(trigger.id, movie);
    EXPECT_TRUE(manager.profiles()[1].triggers.empty());
    EXPECT_EQ(manager.profiles()[1].modifiedAt, 30.0);
    EXPECT_EQ(SettingsManager::shared().loadProfiles(), manager.profiles());
}
