/*
 * Exercises the night shift controller against the fixture's fake platform, which records every
 * gamma write and every preference write. Each test lists displays and creates the controller
 * through the fixture, which lets the queued first schedule check run and then forgets its writes.
 * It then drives setters, toggles or schedule checks and compares the controller's state, the
 * saved preferences and the sequence of tables shown. The tests expect temperatures to be held to
 * 2700-6500 K, applied only while enabled, and scaled by each display's brightness level. Some
 * tests build their own FakePlatform to check start-up, and to check a queued check that outlives
 * its context.
 */
#include <QTimer>

#include <limits>

#include "nightshift/NightShiftFixture.h"

using namespace dovra;
using namespace dovra::test;

namespace {

class ColorTemperatureControllerTest : public NightShiftFixture {};

// One clamping case: the value handed to a setter, and the value the controller is expected to
// keep, save and tint with.
struct LimitCase {
    qint64 given;
    qint64 stored;
};

// Covers both ends of the 2700-6500 range, one step inside and one step outside each bound, and
// the two extremes of qint64.
const LimitCase kLimitCases[] = {
    {10000, 6500},
    {6501, 6500},
    {6500, 6500},
    {4000, 4000},
    {2701, 2701},
    {2700, 2700},
    {2699, 2700},
    {1000, 2700},
    {0, 2700},
    {-3000, 2700},
    {std::numeric_limits<qint64>::max(), 6500},
    {std::numeric_limits<qint64>::min(), 2700},
};

// Each case goes through three paths: setGlobalTemperature, setTemperature with per-display
// temperatures, and setTemperature while one temperature applies to all. forgetWrites before each
// call means expectWrites sees only that call's single tint of kA.
TEST_F(ColorTemperatureControllerTest, EverySetterLimitsToTheNightRangeBeforeStoringAndApplying) {
    addDisplays({kA});
    auto& c = createController();
    await(c.enable());
    for (const auto& [given, stored] : kLimitCases) {
        SCOPED_TRACE(given);
        forgetWrites();
        await(c.setGlobalTemperature(given));
        EXPECT_EQ(c.globalTemperature(), stored);
        EXPECT_EQ(platform.preferences->stored().value(keys::nightShiftTemperature).toLongLong(), stored);
        expectWrites({{kA, stored}}, "global");

        // Copied from the current schedule so that only applyToAllDisplays changes. The controller
        // is enabled, so every setter is expected to write a tint.
        NightShiftSchedule perDisplay = c.schedule();
        perDisplay.applyToAllDisplays = false;
        c.setSchedule(perDisplay);
        forgetWrites();
        await(c.setTemperature(display(kA), given));
        const QString key = display(kA).persistentId();
        EXPECT_EQ(c.perDisplayTemperature().value(key), stored);
        EXPECT_EQ(
            platform.preferences->stored().value(keys::perDisplayTemperature).toMap().value(key).toLongLong(),
            stored);
        expectWrites({{kA, stored}}, "per display");

        // With applyToAllDisplays back on, the per-display setter is expected to update the global
        // temperature rather than the map.
        perDisplay.applyToAllDisplays = true;
        c.setSchedule(perDisplay);
        forgetWrites();
        await(c.setTemperature(display(kA), given));
        EXPECT_EQ(c.globalTemperature(), stored);
        expectWrites({{kA, stored}}, "one temperature for all");
    }
}

// The controller starts disabled here, so both setters must save but must write no table.
TEST_F(ColorTemperatureControllerTest, SettingATemperatureWhileOffStoresAndSavesButTintsNothing) {
    addDisplays({kA, kB});
    auto& c = createController();
    await(c.setGlobalTemperature(3000));
    // Apply-to-all is on by default, so this per-display call overwrites the 3000 set just before.
    await(c.setTemperature(display(kB), 4200));
    EXPECT_EQ(c.globalTemperature(), 4200);  // one temperature for all displays by default
    EXPECT_EQ(platform.preferences->stored().value(keys::nightShiftTemperature).toLongLong(), 4200);
    EXPECT_EQ(storedEnabled(), false);
    expectWrites({});
}

// In per-display mode, a display's own temperature wins over the global one once it is set, while
// changing the global temperature still writes every display.
TEST_F(ColorTemperatureControllerTest, PerDisplayTemperaturesAgainstTheGlobalOne) {
    addDisplays({kA, kB});
    auto& c = createController();
    NightShiftSchedule s = c.schedule();
    s.applyToAllDisplays = false;
    c.setSchedule(s);
    await(c.enable());
    const QString keyA = display(kA).persistentId();

    forgetWrites();
    await(c.setTemperature(display(kA), 3000));
    expectWrites({{kA, 3000}}, "only the given display");
    EXPECT_EQ(c.perDisplayTemperature(), (LevelMap{{keyA, 3000}}));
    // kB has no map entry, so temperature(kB) falls back to the global 6500.
    EXPECT_EQ(c.globalTemperature(), 6500);
    EXPECT_EQ(c.temperature(display(kA)), 3000);
    EXPECT_EQ(c.temperature(display(kB)), 6500);

    forgetWrites();
    await(c.setGlobalTemperature(4000));
    // Both displays take 4000 at once, yet the map keeps kA's 3000: the global setter does not
    // erase per-display entries.
    expectWrites({{kA, 4000}, {kB, 4000}}, "global tints every display");
    EXPECT_EQ(c.perDisplayTemperature(), (LevelMap{{keyA, 3000}}));

    await(c.disable());
    forgetWrites();
    // Turning on from off reapplies per display: kA gets its own 3000 and kB gets the global 4000.
    await(c.toggle());
    expectWrites({{kA, 3000}, {kB, 4000}}, "own temperatures again");

    s.applyToAllDisplays = true;
    c.setSchedule(s);
    // Back in apply-to-all mode, kA reads the global 4000 even though its map entry is still 3000.
    EXPECT_EQ(c.temperature(display(kA)), 4000);
}

// Hand-edited temperatures act as the nearest the slider offers: -1e308 once
// tinted at 1000 K.
TEST_F(ColorTemperatureControllerTest, StoredValuesAreLoadedWithinTheSliderRange) {
    // Preferences are written before the controller exists, so this checks the loader. -1e308 must
    // come back as 2700 and 99999 as 6500, while the enabled flag and the schedule load unchanged.
    addDisplays({kA});
    const QString keyA = display(kA).persistentId();
    platform.preferences->setBool(keys::nightShiftEnabled, true);
    platform.preferences->setValue(keys::nightShiftTemperature, -1e308);
    platform.preferences->setDictionary(keys::perDisplayTemperature, {{keyA, qint64(99999)}});
    NightShiftSchedule stored = customSchedule(45);
    stored.applyToAllDisplays = false;
    SettingsManager::shared().saveNightShiftSchedule(stored);

    auto& c = createController();
    EXPECT_TRUE(c.isEnabled());
    EXPECT_EQ(c.globalTemperature(), 2700);
    EXPECT_EQ(c.perDisplayTemperature(), (LevelMap{{keyA, 6500}}));
    EXPECT_EQ(c.schedule(), stored);
    expectWrites({});  // nothing is applied at load

    // Per-display mode, so kA gets its own loaded 6500 rather than the global 2700.
    await(c.applyTemperatureToAllDisplays());
    expectWrites({{kA, 6500}});
    stored.applyToAllDisplays = true;
    c.setSchedule(stored);
    forgetWrites();
    await(c.applyTemperatureToAllDisplays());
    expectWrites({{kA, 2700}});
}

// Checks the stored types as well as the values: map entries and the global temperature must be
// LongLong, the enabled flag must be Bool, and the saved schedule must load back equal.
TEST_F(ColorTemperatureControllerTest, SaveWritesEveryKeyWithThePerDisplayMapAsIntegers) {
    addDisplays({kA, kB});
    auto& c = createController();
    NightShiftSchedule s = customSchedule(12);
    s.applyToAllDisplays = false;
    c.setSchedule(s);
    await(c.setTemperature(display(kA), 3100));
    await(c.setTemperature(display(kB), 5200));

    const QVariantMap stored = platform.preferences->stored();
    const QVariantMap map = stored.value(keys::perDisplayTemperature).toMap();
    ASSERT_EQ(map.size(), 2);
    for (const QVariant& v : map) EXPECT_EQ(v.typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value(display(kA).persistentId()).toLongLong(), 3100);
    EXPECT_EQ(map.value(display(kB).persistentId()).toLongLong(), 5200);
    EXPECT_EQ(stored.value(keys::nightShiftEnabled).typeId(), QMetaType::Bool);
    EXPECT_EQ(stored.value(keys::nightShiftTemperature).typeId(), QMetaType::LongLong);
    EXPECT_EQ(SettingsManager::shared().loadNightShiftSchedule(), s);
}

TEST_F(ColorTemperatureControllerTest, SwitchingOffTakesTheTintAwayAndKeepsEachLevel) {
    addDisplays({kA, kB});
    storeBrightness({{kA, 40}});
    auto& c = createController();
    await(c.setGlobalTemperature(3000));
    await(c.enable());
    forgetWrites();
    await(c.disable());
    // Disabling writes each display's untinted ramp at its own level: kA at 40, and kB at 100
    // because it has no recorded level.
    expectWrites({{kA, std::nullopt, 40}, {kB, std::nullopt, 100}});
    const GammaTable identity = GammaBrightnessService::defaultGammaTable();
    // kA's level keeps its table off the identity ramp even without a tint.
    EXPECT_NE(platform.gammaTables->tables[kA], identity) << "still dimmed";
    EXPECT_EQ(platform.gammaTables->tables[kB], identity) << "an untouched display is as it was";
    EXPECT_EQ(storedEnabled(), false);
}

// The tint factors are multiplied by level/100, so kB at 20 gets each channel of the 3500 K tint
// times 0.2.
TEST_F(ColorTemperatureControllerTest, TintsAreScaledByTheDisplaysLevel) {
    addDisplays({kA, kB});
    storeBrightness({{kB, 20}});
    auto& c = createController();
    await(c.setGlobalTemperature(3500));
    await(c.enable());
    expectWrites({{kA, 3500, 100}, {kB, 3500, 20}});
}

TEST_F(ColorTemperatureControllerTest, EnableAndDisableWithoutAChangeDoNothingNotEvenASave) {
    addDisplays({kA});
    auto& c = createController();
    // The controller is already off after creation, so disable changes nothing. savedSinceForget
    // compares the preference write count with the count remembered at the last forgetWrites.
    await(c.disable());
    EXPECT_FALSE(savedSinceForget());
    expectWrites({});

    await(c.enable());
    EXPECT_TRUE(savedSinceForget());
    forgetWrites();
    // The second enable finds the controller already on and must neither save nor write.
    await(c.enable());
    EXPECT_FALSE(savedSinceForget());
    expectWrites({});
}

TEST_F(ColorTemperatureControllerTest, ToggleFlipsAppliesOrResetsAndAlwaysSaves) {
    addDisplays({kA});
    auto& c = createController();
    await(c.setGlobalTemperature(3300));
    forgetWrites();
    await(c.toggle());
    EXPECT_TRUE(c.isEnabled());
    EXPECT_EQ(storedEnabled(), true);
    expectWrites({{kA, 3300}});
    forgetWrites();
    await(c.toggle());
    EXPECT_FALSE(c.isEnabled());
    EXPECT_EQ(storedEnabled(), false);
    // kA has no recorded level, so turning off shows the identity ramp at 100.
    expectWrites({{kA, std::nullopt}});
}

TEST_F(ColorTemperatureControllerTest, WithNoDisplaysEverySetterStillStoresAndSaves) {
    auto& c = createController();
    ASSERT_TRUE(DisplayManager::shared().displays().empty());
    await(c.setGlobalTemperature(3000));
    EXPECT_EQ(platform.preferences->stored().value(keys::nightShiftTemperature).toLongLong(), 3000);
    NightShiftSchedule s = c.schedule();
    s.applyToAllDisplays = false;
    c.setSchedule(s);
    // ghost is never listed by the display manager. Its persistentId is still the key its
    // temperature is saved under.
    Display ghost;
    ghost.id = 99;
    ghost.vendorName = QStringLiteral("Dell");
    ghost.modelName = QStringLiteral("Gone");
    await(c.setTemperature(ghost, 2800));
    EXPECT_EQ(
        platform.preferences->stored().value(keys::perDisplayTemperature).toMap().value(ghost.persistentId()),
        QVariant::fromValue(qint64(2800)));
    await(c.enable());
    await(c.applyTemperatureToAllDisplays());
    await(c.resetTemperatureOnAllDisplays());
    // All four calls run over an empty list. The toggle turns the state back off, which is why
    // false is stored.
    await(c.toggle());
    EXPECT_EQ(storedEnabled(), false);
    expectWrites({});
}

// Each kind of change must emit only its own signal, exactly once. Toggle emits the enabled
// signal, the global setter the global signal, setSchedule the schedule signal, and the
// per-display setter the map signal.
TEST_F(ColorTemperatureControllerTest, ChangesArePublished) {
    addDisplays({kA});
    auto& c = createController();
    int enabled = 0, global = 0, perDisplay = 0, schedule = 0;
    QObject::connect(&c, &ColorTemperatureController::isEnabledChanged, [&] { ++enabled; });
    QObject::connect(&c, &ColorTemperatureController::globalTemperatureChanged, [&] { ++global; });
    QObject::connect(&c, &ColorTemperatureController::perDisplayTemperatureChanged, [&] { ++perDisplay; });
    QObject::connect(&c, &ColorTemperatureController::scheduleChanged, [&] { ++schedule; });
    await(c.toggle());
    await(c.setGlobalTemperature(3000));
    NightShiftSchedule s = c.schedule();
    s.applyToAllDisplays = false;
    c.setSchedule(s);
    await(c.setTemperature(display(kA), 2900));
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(global, 1);
    EXPECT_EQ(perDisplay, 1);
    EXPECT_EQ(schedule, 1);
    // Reading the map through the property system checks that it is exposed as a Qt property, not
    // only through its getter.
    EXPECT_EQ(c.property("perDisplayTemperature").toMap().value(display(kA).persistentId()).toLongLong(),
              2900);
}

TEST_F(ColorTemperatureControllerTest, TheFirstScheduleCheckRunsRightAfterCreation) {
    addDisplays({kA});
    setNight();
    SettingsManager::shared().saveNightShiftSchedule(customSchedule(1));
    platform.preferences->setInteger(keys::nightShiftTemperature, 3000);

    // Taken directly rather than through createController, so the queued first check has not run
    // yet.
    auto& c = ColorTemperatureController::shared();
    EXPECT_FALSE(c.isInTransition());  // queued, not run inside the creation
    drainEvents();
    EXPECT_TRUE(c.isInTransition());
    // 23:00 lies inside the default 22:00-07:00 range, so the first check starts a one-minute
    // transition toward on.
    EXPECT_TRUE(c.transitionTargetState());
    ASSERT_NE(c.scheduleTimer(), nullptr);
    EXPECT_TRUE(c.scheduleTimer()->isActive());
    EXPECT_FALSE(c.scheduleTimer()->isSingleShot());
    EXPECT_EQ(c.scheduleTimer()->interval(), 60'000);
}

// With a zero-minute transition each check switches state at once. The 5 ms interval lets runUntil
// see the timer fire.
TEST_F(ColorTemperatureControllerTest, EachScheduleTimerFireRunsACheck) {
    addDisplays({kA});
    auto& c = createController();
    setNight();
    c.setSchedule(customSchedule(0));
    c.scheduleTimer()->setInterval(5);
    EXPECT_TRUE(runUntil([&] { return c.isEnabled(); }));
    setDay();
    EXPECT_TRUE(runUntil([&] { return !c.isEnabled(); }));
}

TEST_F(ColorTemperatureControllerTest, AQueuedFirstCheckOutlivingItsContextIsDropped) {
    {
        // The controller created in this scope goes away with `other` while its first schedule
        // check is still queued.
        FakePlatform other;
        other.clock->set(QDateTime(QDate(2024, 3, 10), QTime(23, 0), QTimeZone::utc()));
        SettingsManager::shared().saveNightShiftSchedule(customSchedule(0));
        ColorTemperatureController::shared();
    }
    drainEvents();  // must not touch the destroyed controller
    SUCCEED();
}

// Night shift stored on is shown again after a restart as soon as the display
// list is known, whatever the mode; nothing else would write the tint.
struct RestartCase {
    const char* name;
    NightShiftSchedule::ScheduleMode mode;
    // Value saved under nightShiftEnabled before start-up.
    bool stored;
    // Whether the display list is refreshed before the controller is created.
    bool listedBeforeCreation;
    // Whether both displays are expected to receive the 3400 K tint.
    bool tinted;
};

TEST_F(ColorTemperatureControllerTest, AStoredOnStateIsAppliedOnceTheDisplaysAreKnown) {
    using Mode = NightShiftSchedule::ScheduleMode;
    const RestartCase cases[] = {
        {"manual, stored on", Mode::manual, true, false, true},
        {"manual, stored on, list already known", Mode::manual, true, true, true},
        {"manual, stored off", Mode::manual, false, false, false},
        {"custom schedule at night, stored on", Mode::custom, true, false, true},
    };
    for (const RestartCase& k : cases) {
        SCOPED_TRACE(k.name);
        FakePlatform fresh;
        // 23:00 lies inside the custom 22:00-07:00 range, so the custom case's schedule agrees
        // with its stored state.
        fresh.clock->set(QDateTime(QDate(2024, 3, 10), QTime(23, 0), QTimeZone::utc()));
        for (const DisplayId id : {kA, kB}) {
            // Same descriptors as the fixture's addDisplays, with no DDC/CI support.
            fresh.displayServices->displays.push_back({id, 0x10AC, 0x4000 + id, 1000 + id, false});
            fresh.gammaTables->tables[id] = GammaBrightnessService::defaultGammaTable();
        }
        fresh.preferences->setBool(keys::nightShiftEnabled, k.stored);
        fresh.preferences->setInteger(keys::nightShiftTemperature, 3400);
        NightShiftSchedule s = customSchedule(30);
        s.mode = k.mode;
        SettingsManager::shared().saveNightShiftSchedule(s);
        // As at start-up, the display manager comes first and its first refresh is queued.
        auto& displays = DisplayManager::shared();
        // When the list is already known before creation, the tint must still be written once the
        // controller starts.
        if (k.listedBeforeCreation) await(displays.refreshDisplays());
        auto& c = ColorTemperatureController::shared();
        drainEvents();

        const auto& writes = fresh.gammaTables->writes;
        if (k.tinted) {
            // Exactly one table per display, in list order; a second write for either display
            // would fail the count.
            ASSERT_EQ(writes.size(), 2u);
            EXPECT_EQ(writes[0].first, kA);
            EXPECT_EQ(writes[1].first, kB);
            // Monitors without DDC/CI and no level recorded: the tint is at full level.
            EXPECT_TRUE(isTint(writes[0].second, 3400, 100));
            EXPECT_TRUE(isTint(writes[1].second, 3400, 100));
        } else {
            EXPECT_TRUE(writes.empty());
        }
        EXPECT_EQ(c.isEnabled(), k.stored);
        // Only the first listing: later ones are the brightness controller's business.
        await(displays.refreshDisplays());
        drainEvents();
        // The count after the second refresh must be unchanged.
        EXPECT_EQ(writes.size(), k.tinted ? 2u : 0u);
    }
}

}  // namespace
