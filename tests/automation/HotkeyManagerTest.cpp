/*
 * Tests HotkeyManager: it loads bindings from preferences or falls back to the defaults, registers
 * them with the fake hot-key port, and dispatches presses by hot-key id. registrations() flattens
 * the fake's registrations into (keyCode, modifiers, id) triples sorted by id. The id is the
 * action's slot from 0 to 5, as kDefaultRegistrations and the press tests show. Presses reach the
 * handler the manager installs on the fake, and the resulting actions post notifications, step
 * brightness, toggle Quick Dim or night shift, or move to the next profile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "automation/AutomationTestSupport.h"
#include "automation/HotkeyManager.h"
#include "automation/ProfileManager.h"
#include "display/BrightnessController.h"
#include "nightshift/ColorTemperatureController.h"

using namespace dovra;
using namespace dovra::test;

namespace {

using Action = HotkeyManager::HotkeyAction;
using Hotkey = HotkeyManager::Hotkey;
using Modifier = hotkeys::ModifierKey;

// The raw modifier mask every default binding is expected to register with.
constexpr uint32_t kOptionCommand = 0x900;

// A comparable snapshot of one registration in the fake port.
struct Registered {
    uint32_t keyCode;
    uint32_t modifiers;
    uint32_t id;
    bool operator==(const Registered&) const = default;
};

// Each registration is also checked for one fixed signature. Sorting by id makes the comparison
// independent of the fake's map order.
std::vector<Registered> registrations(const FakeHotKeys& port) {
    std::vector<Registered> out;
    for (const auto& [ref, r] : port.registered) {
        EXPECT_EQ(r.hotKeyId.signature, 0x444F5652u);
        out.push_back({r.keyCode, r.modifiers, r.hotKeyId.id});
    }
    std::sort(out.begin(), out.end(), [](const Registered& a, const Registered& b) { return a.id < b.id; });
    return out;
}

// Ordered by id 0–5: openDovra, toggleQuickDim, brightness up, brightness down, toggleNightShift
// and nextProfile, as the press tests below use them.
const std::vector<Registered> kDefaultRegistrations{{46, kOptionCommand, 0},  {2, kOptionCommand, 1},
                                                    {126, kOptionCommand, 2}, {125, kOptionCommand, 3},
                                                    {45, kOptionCommand, 4},  {35, kOptionCommand, 5}};

}  // namespace

class HotkeyManagerTest : public AutomationTest {};

// --- loading and registering ---

TEST_F(HotkeyManagerTest, WithNothingStoredTheDefaultsAreRegisteredButNotStored) {
    // With no stored bindings, the six defaults are registered with six refs and a press handler
    // is installed, yet nothing is written to preferences.
    HotkeyManager& manager = HotkeyManager::shared();
    EXPECT_EQ(manager.registeredHotkeys(), hotkeys::defaultHotkeys());
    EXPECT_EQ(registrations(*platform.hotKeys), kDefaultRegistrations);
    EXPECT_EQ(manager.hotkeyRefs().size(), 6u);
    EXPECT_TRUE(platform.hotKeys->handler);
    EXPECT_FALSE(platform.preferences->contains(keys::hotkeys));
}

// The stored data binds an action to a number and cannot be read as a hotkey map. The defaults are
// used, and the stored bytes are left exactly as they were.
TEST_F(HotkeyManagerTest, UnreadableStoredBindingsFallBackToTheDefaultsAndStayStored) {
    platform.preferences->setData(keys::hotkeys, QByteArray(R"({"Open Dovra":1})"));
    HotkeyManager& manager = HotkeyManager::shared();
    EXPECT_EQ(manager.registeredHotkeys(), hotkeys::defaultHotkeys());
    EXPECT_EQ(platform.preferences->dataValue(keys::hotkeys), QByteArray(R"({"Open Dovra":1})"));
}

// A readable map is used as it is, even when empty: actions absent from it stay unbound, and
// preferences are not rewritten. In "two of six" the expected triples are bare space with no
// modifiers under id 2 and shift-A under id 4.
TEST_F(HotkeyManagerTest, StoredMapIsTakenAsItIs) {
    const Hotkey shiftA{0, {Modifier::shift}};
    const Hotkey bareSpace{49, {}};
    struct Case {
        const char* name;
        hotkeys::HotkeyMap stored;
        std::vector<Registered> expected;
    };
    const Case cases[] = {
        {"empty map binds nothing", {}, {}},
        {"two of six",
         {{Action::toggleNightShift, shiftA}, {Action::brightnessUp, bareSpace}},
         {{49, 0, 2}, {0, 0x200, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fresh;
        // This is saved after the fresh platform exists, and the case reads fresh.preferences, so
        // the bindings land in that platform's preferences.
        SettingsManager::shared().saveHotkeys(c.stored);
        const QVariant storedBefore = fresh.preferences->storedValue(keys::hotkeys);
        HotkeyManager& manager = HotkeyManager::shared();
        EXPECT_EQ(manager.registeredHotkeys(), c.stored);
        EXPECT_EQ(registrations(*fresh.hotKeys), c.expected);
        EXPECT_EQ(fresh.preferences->storedValue(keys::hotkeys), storedBefore);
    }
}

// The port refuses the combination taken by another holder. The binding stays in registeredHotkeys
// but gets no ref, which leaves five refs and five registrations.
TEST_F(HotkeyManagerTest, CombinationHeldElsewhereFailsButStaysBound) {
    platform.hotKeys->taken.insert({46, kOptionCommand});
    HotkeyManager& manager = HotkeyManager::shared();
    EXPECT_EQ(manager.registeredHotkeys(), hotkeys::defaultHotkeys());
    EXPECT_FALSE(manager.hotkeyRefs().count(Action::openDovra));
    EXPECT_EQ(manager.hotkeyRefs().size(), 5u);
    EXPECT_EQ(registrations(*platform.hotKeys).size(), 5u);
}

// Both actions keep their binding in the map, but the shared combination ends up with only one
// ref.
TEST_F(HotkeyManagerTest, TwoEqualBindingsRegisterOnlyOnce) {
    const Hotkey same{3, {Modifier::control}};
    SettingsManager::shared().saveHotkeys(
        hotkeys::HotkeyMap{{Action::openDovra, same}, {Action::nextProfile, same}});
    HotkeyManager& manager = HotkeyManager::shared();
    EXPECT_EQ(manager.registeredHotkeys().size(), 2u);
    EXPECT_EQ(manager.hotkeyRefs().size(), 1u);
}

// -1 and 2^32 do not fit in an unsigned 32-bit key code. Those bindings stay in the map but never
// reach the port, as registerCalls shows: only nextProfile is registered, under id 5.
TEST_F(HotkeyManagerTest, KeyCodeOutsideTheUnsigned32BitRangeIsNotRegistered) {
    const hotkeys::HotkeyMap stored{{Action::openDovra, Hotkey{-1, {Modifier::command}}},
                                    {Action::toggleQuickDim, Hotkey{qint64(1) << 32, {Modifier::command}}},
                                    {Action::nextProfile, Hotkey{35, {Modifier::command}}}};
    SettingsManager::shared().saveHotkeys(stored);
    HotkeyManager& manager = HotkeyManager::shared();
    EXPECT_EQ(manager.registeredHotkeys(), stored);
    EXPECT_EQ(registrations(*platform.hotKeys), (std::vector<Registered>{{35, 0x100, 5}}));
    EXPECT_EQ(platform.hotKeys->registerCalls, 1);
}

// Both stored refs are unregistered, then the six defaults are registered and saved. The change
// signal fires at least once.
TEST_F(HotkeyManagerTest, ResetUnregistersEverythingRegistersAndStoresTheDefaults) {
    SettingsManager::shared().saveHotkeys(
        hotkeys::HotkeyMap{{Action::openDovra, Hotkey{0, {}}}, {Action::nextProfile, Hotkey{1, {}}}});
    HotkeyManager& manager = HotkeyManager::shared();
    ASSERT_EQ(platform.hotKeys->registered.size(), 2u);
    int changes = 0;
    QObject::connect(&manager, &HotkeyManager::registeredHotkeysChanged, [&] { ++changes; });

    manager.resetToDefaults();

    EXPECT_EQ(platform.hotKeys->unregisterCalls, 2);
    EXPECT_EQ(registrations(*platform.hotKeys), kDefaultRegistrations);
    EXPECT_EQ(manager.hotkeyRefs().size(), 6u);
    EXPECT_EQ(manager.registeredHotkeys(), hotkeys::defaultHotkeys());
    EXPECT_GE(changes, 1);
    EXPECT_EQ(SettingsManager::shared().loadHotkeys(), hotkeys::defaultHotkeys());
}

// The combination is taken only after construction, so only the reset fails to register it for
// toggleQuickDim (id 1). The binding is still kept and saved.
TEST_F(HotkeyManagerTest, ResetKeepsABindingWhoseRegistrationFails) {
    HotkeyManager& manager = HotkeyManager::shared();
    platform.hotKeys->taken.insert({2, kOptionCommand});
    manager.resetToDefaults();
    EXPECT_EQ(manager.registeredHotkeys(), hotkeys::defaultHotkeys());
    EXPECT_FALSE(manager.hotkeyRefs().count(Action::toggleQuickDim));
    EXPECT_EQ(SettingsManager::shared().loadHotkeys(), hotkeys::defaultHotkeys());
}

// --- presses ---

TEST_F(HotkeyManagerTest, PressWithoutReadableIdentifierIsNotHandled) {
    // The handler takes an optional id. Without one it returns false, meaning the press is not
    // handled.
    HotkeyManager::shared();
    EXPECT_FALSE(platform.hotKeys->handler(std::nullopt));
}

// press(0) returns handled at once, but the popover notification is posted only when the event
// loop runs. The settings notification is never posted, userInfo is empty, and opening creates no
// ProfileManager.
TEST_F(HotkeyManagerTest, OpenDovraOnlyPostsThePopoverNotificationAfterTheCurrentEvent) {
    HotkeyManager::shared();
    std::vector<Notification> posted;
    QObject context;
    for (const QString& name : {notifications::openDovraPopover, notifications::openDovraSettings})
        platform.context().notificationCenter().addObserver(
            name, &context, [&](const Notification& n) { posted.push_back(n); });

    EXPECT_TRUE(platform.hotKeys->press(0));
    EXPECT_TRUE(posted.empty());
    drainEvents();

    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "openDovraPopover");
    EXPECT_TRUE(posted[0].userInfo.isEmpty());
    EXPECT_FALSE(AppContext::current().find<ProfileManager>());
}

// Each id from 6 up, through the port or through handleHotkey directly, is reported as handled but
// posts nothing and creates none of the three controllers.
TEST_F(HotkeyManagerTest, IdentifiersAboveFiveAreIgnored) {
    HotkeyManager& manager = HotkeyManager::shared();
    int notificationsPosted = 0;
    QObject context;
    platform.context().notificationCenter().addObserver(notifications::openDovraPopover, &context,
                                                        [&](const Notification&) { ++notificationsPosted; });
    for (uint32_t id : {6u, 7u, 256u, std::numeric_limits<uint32_t>::max()}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(platform.hotKeys->press(id));
        manager.handleHotkey(id);
        drainEvents();
    }
    EXPECT_EQ(notificationsPosted, 0);
    EXPECT_FALSE(AppContext::current().find<BrightnessController>());
    EXPECT_FALSE(AppContext::current().find<ColorTemperatureController>());
    EXPECT_FALSE(AppContext::current().find<ProfileManager>());
}

// A press carrying a foreign signature is still dispatched by its id.
TEST_F(HotkeyManagerTest, SignatureOfAPressIsNotCompared) {
    HotkeyManager::shared();
    int posted = 0;
    QObject context;
    platform.context().notificationCenter().addObserver(notifications::openDovraPopover, &context,
                                                        [&](const Notification&) { ++posted; });
    EXPECT_TRUE(platform.hotKeys->press(0, 0x41424344));
    drainEvents();
    EXPECT_EQ(posted, 1);
}

// Stored levels are X 98 and Y 3, and Z has none, so it starts at 75. Up (id 2) gives 100 (clamped
// from 103), 8 and 80. Down (id 3) gives 95, 3 and 75.
TEST_F(HotkeyManagerTest, BrightnessKeysStepEveryDisplayByFive) {
    platform.preferences->setDictionary(keys::perDisplayBrightness, {{keyOf(X), 98}, {keyOf(Y), 3}});
    connectDisplays({X, Y, Z});
    HotkeyManager::shared();
    BrightnessController& brightness = BrightnessController::shared();

    platform.hotKeys->press(2);
    ASSERT_TRUE(runUntil([&] { return brightness.displayBrightness().value(keyOf(Z)) == 80; }));
    EXPECT_EQ(brightness.displayBrightness().value(keyOf(X)), 100);
    EXPECT_EQ(brightness.displayBrightness().value(keyOf(Y)), 8);

    platform.hotKeys->press(3);
    ASSERT_TRUE(runUntil([&] { return brightness.displayBrightness().value(keyOf(Z)) == 75; }));
    EXPECT_EQ(brightness.displayBrightness().value(keyOf(X)), 95);
    EXPECT_EQ(brightness.displayBrightness().value(keyOf(Y)), 3);
}

// Ids 1 and 4 flip Quick Dim and night shift. Night shift is compared with its state before the
// press because its starting value is not fixed here.
TEST_F(HotkeyManagerTest, ToggleKeysFlipQuickDimAndNightShift) {
    HotkeyManager::shared();
    BrightnessController& brightness = BrightnessController::shared();
    ColorTemperatureController& colour = ColorTemperatureController::shared();
    drainEvents();
    const bool nightShiftBefore = colour.isEnabled();

    platform.hotKeys->press(1);
    EXPECT_TRUE(runUntil([&] { return brightness.quickDimEnabled(); }));
    platform.hotKeys->press(4);
    EXPECT_TRUE(runUntil([&] { return colour.isEnabled() != nightShiftBefore; }));
    platform.hotKeys->press(1);
    EXPECT_TRUE(runUntil([&] { return !brightness.quickDimEnabled(); }));
}

// --- next profile ---

TEST_F(HotkeyManagerTest, NextProfileCyclesThroughTheList) {
    // nullopt means nothing active, and -1 applies a profile that is not in the list.
    struct Case {
        const char* name;
        std::optional<int> activeIndex;  // -1: a profile that is not in the list
        QString expected;
    };
    // The expected profile is the one after the active profile in list order, wrapping at the end.
    // With nothing active, or with an unlisted profile, the first profile is chosen.
    const Case cases[] = {
        {"none active", std::nullopt, "Work"},
        {"after Work", 0, "Movie"},
        {"after Movie", 1, "Night"},
        {"after Night wraps", 2, "Work"},
        {"active not in the list", -1, "Work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh platform with nothing stored gives the three built-ins "Work", "Movie" and
        // "Night".
        FakePlatform fresh;
        ProfileManager& profiles = ProfileManager::shared();
        ASSERT_EQ(profiles.profiles().size(), 3u);
        if (c.activeIndex) {
            const Profile active =
                *c.activeIndex < 0 ? makeProfile("Gone") : profiles.profiles()[*c.activeIndex];
            await(profiles.applyProfile(active));
        }
        await(HotkeyManager::shared().activateNextProfile());
        ASSERT_TRUE(profiles.activeProfile());
        EXPECT_EQ(profiles.activeProfile()->name, c.expected);
    }
}

// The active copy has Quick Dim on and so differs from the listed "Only". Next profile (id 5)
// cycles back to that same list entry and applies the listed version, which turns Quick Dim off
// again.
TEST_F(HotkeyManagerTest, NextProfileWithASingleProfileAppliesItAgain) {
    storeProfiles({makeProfile("Only")});
    ProfileManager& profiles = ProfileManager::shared();
    Profile only = profiles.profiles()[0];
    only.quickDimEnabled = true;
    await(profiles.applyProfile(only));  // the copy now differs from the listed profile
    ASSERT_TRUE(BrightnessController::shared().quickDimEnabled());

    HotkeyManager::shared();
    platform.hotKeys->press(5);
    ASSERT_TRUE(runUntil([&] { return !BrightnessController::shared().quickDimEnabled(); }));
    EXPECT_EQ(*profiles.activeProfile(), profiles.profiles()[0]);
}
