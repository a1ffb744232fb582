/*
 * Tests how ProfileManager picks a profile from its auto-activation triggers and applies it.
 * Helper functions build triggers and fake power-source descriptions. Each test uses the
 * AutomationTest helpers to store profiles and to set the fake clock, displays and power list,
 * then awaits checkAutoActivation and inspects the active profile. The groups cover four things:
 * the matching rule for each trigger type, the order of the scan over the list, how battery power
 * is read from the source descriptions, and what starts a check (a repeating one-minute timer, a
 * debounced display-change notification and queued power-source callbacks).
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "automation/AutomationTestSupport.h"
#include "automation/ProfileManager.h"
#include "core/Debouncer.h"

using namespace dovra;
using namespace dovra::test;

namespace {

using TriggerType = AutoActivationTrigger::TriggerType;
using Sources = std::optional<std::vector<QVariantMap>>;

// Each trigger gets a new random id. The type-specific fields keep their defaults unless one of
// the wrappers below sets them.
AutoActivationTrigger trigger(TriggerType type) {
    AutoActivationTrigger t;
    t.id = QUuid::createUuid();
    t.type = type;
    return t;
}

// A nullopt leaves requiredDisplayIds unset, which the cases expect to match with any displays. An
// empty vector gives an empty set, which the cases expect to match even when no display is
// connected.
AutoActivationTrigger displaysTrigger(std::optional<std::vector<QString>> required) {
    AutoActivationTrigger t = trigger(TriggerType::connectedDisplays);
    if (required) t.requiredDisplayIds = QSet<QString>(required->begin(), required->end());
    return t;
}

// A nullopt range leaves timeRange unset, which the cases expect to match at any hour.
AutoActivationTrigger timeTrigger(std::optional<TimeRange> range) {
    AutoActivationTrigger t = trigger(TriggerType::timeOfDay);
    t.timeRange = range;
    return t;
}

// true asks for battery, false asks for mains, and nullopt is expected to match any power state.
AutoActivationTrigger powerTrigger(std::optional<bool> requiresBattery) {
    AutoActivationTrigger t = trigger(TriggerType::powerSource);
    t.requiresBattery = requiresBattery;
    return t;
}

// An invalid QVariant leaves its key out, so a description can lack a type or a state. Any other
// variant is inserted unchanged, which lets the battery tests feed non-text values.
QVariantMap source(const QVariant& type, const QVariant& state) {
    QVariantMap description;
    if (type.isValid()) description.insert("Type", type);
    if (state.isValid()) description.insert("Power Source State", state);
    return description;
}

// A default-constructed, invalid QVariant; passing it to source() omits that key.
const QVariant kNone;
// kUnavailable is nullopt, meaning the platform gives no list at all, which is not the same as an
// empty list. The UPS source reports battery power but is not expected to count as battery.
const Sources kLaptopOnBattery = std::vector{source("InternalBattery", "Battery Power")};
const Sources kLaptopOnMains = std::vector{source("InternalBattery", "AC Power")};
const Sources kDesktopWithUps = std::vector{source("UPS", "Battery Power")};
const Sources kUnavailable = std::nullopt;

// The cases expect kNine to include 09:00 and 16:59:59 but not 17:00, so the end is exclusive.
// kEmptyRange has equal start and end and is expected to match nothing, not even 09:00.
const TimeRange kNine{{9, 0}, {17, 0}};
const TimeRange kEmptyRange{{9, 0}, {9, 0}};

// The triggers of the third built-in profile. The cases expect them to match from 22:00 up to, but
// not including, 07:00, wrapping over midnight.
std::vector<AutoActivationTrigger> nightTriggers() { return Profile::defaultProfiles()[2].triggers; }

}  // namespace

// --- the scan ---

class AutoActivationScanTest : public AutomationTest {
protected:
    // Counts applications: every application replaces the active profile.
    int watchApplications(ProfileManager& manager) {
        // The connection lasts as long as the manager and adds one to this fixture's counter on
        // every activeProfileChanged. The return value is the count at the moment of connecting.
        QObject::connect(&manager, &ProfileManager::activeProfileChanged, [this] { ++applications; });
        return applications;
    }
    // Returns an empty string when nothing is active, so name comparisons never dereference an
    // empty optional.
    QString activeName() {
        const auto& active = ProfileManager::shared().activeProfile();
        return active ? active->name : QString();
    }
    int applications = 0;
};

// Each case stores a single profile "P" with the given triggers. The last three cases show that
// every trigger of a profile must match, and the first shows that a profile with no triggers never
// applies.
TEST_F(AutoActivationScanTest, TriggersOfOneProfileMatchByTheirRules) {
    const QString x = keyOf(X), y = keyOf(Y);
    struct Case {
        const char* name;
        std::vector<AutoActivationTrigger> triggers;
        std::vector<DisplayId> connected;
        QTime time;
        Sources power;
        bool applies;
    };
    const QTime noon(12, 0);
    const Case cases[] = {
        {"no triggers", {}, {X}, noon, kLaptopOnBattery, false},
        {"displays: no set", {displaysTrigger(std::nullopt)}, {}, noon, kUnavailable, true},
        {"displays: empty set, none connected",
         {displaysTrigger(std::vector<QString>{})},
         {},
         noon,
         kUnavailable,
         true},
        {"displays: {X,Y} with X", {displaysTrigger(std::vector{x, y})}, {X}, noon, kUnavailable, false},
        {"displays: {X,Y} with X,Z", {displaysTrigger(std::vector{x, y})}, {X, Z}, noon, kUnavailable, false},
        {"displays: {X,Y} with X,Y,Z",
         {displaysTrigger(std::vector{x, y})},
         {X, Y, Z},
         noon,
         kUnavailable,
         true},
        {"night at 22:00", nightTriggers(), {}, QTime(22, 0), kUnavailable, true},
        {"night at 23:30", nightTriggers(), {}, QTime(23, 30), kUnavailable, true},
        {"night at 06:59:59", nightTriggers(), {}, QTime(6, 59, 59), kUnavailable, true},
        {"night at 07:00", nightTriggers(), {}, QTime(7, 0), kUnavailable, false},
        {"night at 21:59:59", nightTriggers(), {}, QTime(21, 59, 59), kUnavailable, false},
        {"09-09 at 09:00", {timeTrigger(kEmptyRange)}, {}, QTime(9, 0), kUnavailable, false},
        {"09-17 at 09:00", {timeTrigger(kNine)}, {}, QTime(9, 0), kUnavailable, true},
        {"09-17 at 16:59:59", {timeTrigger(kNine)}, {}, QTime(16, 59, 59), kUnavailable, true},
        {"09-17 at 17:00", {timeTrigger(kNine)}, {}, QTime(17, 0), kUnavailable, false},
        {"09-17 at 08:59", {timeTrigger(kNine)}, {}, QTime(8, 59), kUnavailable, false},
        {"time: no range", {timeTrigger(std::nullopt)}, {}, QTime(3, 0), kUnavailable, true},
        {"battery wanted, laptop on battery", {powerTrigger(true)}, {}, noon, kLaptopOnBattery, true},
        {"battery wanted, laptop on mains", {powerTrigger(true)}, {}, noon, kLaptopOnMains, false},
        {"battery wanted, desktop with UPS", {powerTrigger(true)}, {}, noon, kDesktopWithUps, false},
        {"battery wanted, unavailable", {powerTrigger(true)}, {}, noon, kUnavailable, false},
        {"mains wanted, laptop on battery", {powerTrigger(false)}, {}, noon, kLaptopOnBattery, false},
        {"mains wanted, desktop with UPS", {powerTrigger(false)}, {}, noon, kDesktopWithUps, true},
        {"mains wanted, unavailable", {powerTrigger(false)}, {}, noon, kUnavailable, true},
        {"power: no flag", {powerTrigger(std::nullopt)}, {}, noon, kLaptopOnBattery, true},
        {"time and power both match",
         {timeTrigger(kNine), powerTrigger(true)},
         {},
         QTime(10, 0),
         kLaptopOnBattery,
         true},
        {"time matches, power not",
         {timeTrigger(kNine), powerTrigger(true)},
         {},
         QTime(10, 0),
         kLaptopOnMains,
         false},
        {"power matches, time not",
         {timeTrigger(kNine), powerTrigger(true)},
         {},
         QTime(18, 0),
         kLaptopOnBattery,
         false},
    };
    // A new FakePlatform is built for each case before ProfileManager::shared(), so clock,
    // displays, power list and stored profiles never carry over. The date is fixed and the zone is
    // the fixture's +05:30 zone, so each case's time is a local time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fresh;
        fresh.powerSources->list = c.power;
        fresh.clock->setTimeZone(zone());
        fresh.clock->set(QDateTime(QDate(2024, 3, 10), c.time, zone()));
        connectDisplays(fresh, c.connected);
        storeProfiles({makeProfile("P", c.triggers)});
        ProfileManager& manager = ProfileManager::shared();

        // await runs the asynchronous check to completion before the assertions read the result.
        await(manager.checkAutoActivation());

        // ASSERT ends the case here when the result is wrong, so the name check never dereferences
        // an empty active profile.
        ASSERT_EQ(manager.activeProfile().has_value(), c.applies);
        if (c.applies) {
            EXPECT_EQ(manager.activeProfile()->name, "P");
        }
    }
}

// At 12:00 "Untriggered" has no triggers and never matches, and the 18:00–23:00 range of "Evening"
// misses. "Daytime" matches both of its triggers and comes before "AlsoDaytime", so exactly one
// application happens.
TEST_F(AutoActivationScanTest, FirstMatchingProfileInListOrderIsApplied) {
    setLocalTime(12, 0);
    storeProfiles({makeProfile("Untriggered"),
                   makeProfile("Evening", {timeTrigger(TimeRange{{18, 0}, {23, 0}})}),
                   makeProfile("Daytime", {timeTrigger(kNine), displaysTrigger(std::nullopt)}),
                   makeProfile("AlsoDaytime", {timeTrigger(kNine)})});
    ProfileManager& manager = ProfileManager::shared();
    watchApplications(manager);
    await(manager.checkAutoActivation());
    EXPECT_EQ(activeName(), "Daytime");
    EXPECT_EQ(applications, 1);
}

// All three profiles always match, but the one already active is skipped. The expected sequence is
// none→A, A→B, B→A and so on. C is never reached because A or B always comes before it in the
// list.
TEST_F(AutoActivationScanTest, TwoMatchingProfilesTakeTurnsAndAThirdIsNeverReached) {
    const auto always = [] { return std::vector{displaysTrigger(std::nullopt)}; };
    storeProfiles({makeProfile("A", always()), makeProfile("B", always()), makeProfile("C", always())});
    ProfileManager& manager = ProfileManager::shared();
    std::vector<QString> applied;
    for (int i = 0; i < 5; ++i) {
        await(manager.checkAutoActivation());
        applied.push_back(activeName());
    }
    EXPECT_EQ(applied, (std::vector<QString>{"A", "B", "A", "B", "A"}));
}

// With A active and B having no triggers, no profile other than the active one matches, so later
// checks emit no activeProfileChanged.
TEST_F(AutoActivationScanTest, OnlyTheActiveProfileMatchingAppliesNothing) {
    storeProfiles({makeProfile("A", {displaysTrigger(std::nullopt)}), makeProfile("B")});
    ProfileManager& manager = ProfileManager::shared();
    await(manager.checkAutoActivation());
    ASSERT_EQ(activeName(), "A");
    watchApplications(manager);
    await(manager.checkAutoActivation());
    await(manager.checkAutoActivation());
    EXPECT_EQ(applications, 0);
}

// Applying by hand makes "Manual" active. On mains "Battery" does not match, so "Manual" stays.
// After the fake list switches to battery power, the next check applies "Battery".
TEST_F(AutoActivationScanTest, ProfileAppliedByHandStaysUntilAnotherMatches) {
    storeProfiles({makeProfile("Manual"), makeProfile("Battery", {powerTrigger(true)})});
    platform.powerSources->list = kLaptopOnMains;
    ProfileManager& manager = ProfileManager::shared();
    await(manager.applyProfile(manager.profiles()[0]));
    await(manager.checkAutoActivation());
    EXPECT_EQ(activeName(), "Manual");
    platform.powerSources->list = kLaptopOnBattery;
    await(manager.checkAutoActivation());
    EXPECT_EQ(activeName(), "Battery");
}

// While disabled, neither an explicit check nor a power-source change applies anything.
// drainEvents flushes any check the change might have queued. Once re-enabled, the next check
// applies A.
TEST_F(AutoActivationScanTest, DisabledAutoActivationAppliesNothing) {
    storeProfiles({makeProfile("A", {displaysTrigger(std::nullopt)})});
    ProfileManager& manager = ProfileManager::shared();
    manager.setAutoActivationEnabled(false);
    watchApplications(manager);
    await(manager.checkAutoActivation());
    platform.powerSources->change();
    drainEvents();
    EXPECT_EQ(applications, 0);
    manager.setAutoActivationEnabled(true);
    await(manager.checkAutoActivation());
    EXPECT_EQ(activeName(), "A");
}

// --- battery state ---

class BatteryStateTest : public AutomationTest {};

// The expected rule, read from the cases: only descriptions whose Type is exactly the text
// "InternalBattery" and whose state is text are considered, in list order, and the first of these
// decides. The result is true only when that state is "Battery Power". A UPS, a missing or
// non-text type, a differently cased type, an empty list and an unavailable list all give false.
TEST_F(BatteryStateTest, OnlyTheFirstInternalBatteryWithAStateDecides) {
    struct Case {
        const char* name;
        Sources sources;
        bool onBattery;
    };
    const Case cases[] = {
        {"laptop on battery", kLaptopOnBattery, true},
        {"laptop on mains", kLaptopOnMains, false},
        {"desktop with a UPS only", kDesktopWithUps, false},
        {"information unavailable", kUnavailable, false},
        {"no sources", std::vector<QVariantMap>{}, false},
        {"UPS then battery",
         std::vector{source("UPS", "AC Power"), source("InternalBattery", "Battery Power")}, true},
        {"battery without state, then battery on battery",
         std::vector{source("InternalBattery", kNone), source("InternalBattery", "Battery Power")}, true},
        {"state not a text is skipped",
         std::vector{source("InternalBattery", 1), source("InternalBattery", "AC Power")}, false},
        {"type not a text is skipped", std::vector{source(42, "Battery Power")}, false},
        {"no type", std::vector{source(kNone, "Battery Power")}, false},
        {"first battery answers",
         std::vector{source("InternalBattery", "AC Power"), source("InternalBattery", "Battery Power")},
         false},
        {"type compared exactly", std::vector{source("internalbattery", "Battery Power")}, false},
    };
    // The same manager is asked after each change of the fake list, so the cases expect the list
    // to be read at every call.
    ProfileManager& manager = ProfileManager::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.powerSources->list = c.sources;
        EXPECT_EQ(manager.isOnBatteryPower(), c.onBattery);
    }
}

// --- what starts a check ---

class AutoActivationSourcesTest : public AutoActivationScanTest {
protected:
    // Two profiles that always match: each check applies the other one.
    void storeAlwaysMatching() {
        // Because both profiles always match, every check switches to whichever one is not active,
        // so each check shows up as exactly one application.
        storeProfiles({makeProfile("A", {displaysTrigger(std::nullopt)}),
                       makeProfile("B", {displaysTrigger(std::nullopt)})});
    }
};

// Building the manager runs no check, so nothing is active after the queue drains. It does start a
// repeating 60-second timer. Shrinking the interval to 5 ms shows that each timeout runs a check,
// since two applications follow.
TEST_F(AutoActivationSourcesTest, NothingIsCheckedAtStartAndTheTimerRepeatsEveryMinute) {
    storeAlwaysMatching();
    ProfileManager& manager = ProfileManager::shared();
    drainEvents();
    EXPECT_FALSE(manager.activeProfile());
    QTimer* timer = manager.autoActivationTimer();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 60'000);

    watchApplications(manager);
    // Calling setInterval on an active QTimer restarts it with the new interval.
    timer->setInterval(5);
    EXPECT_TRUE(runUntil([&] { return applications >= 2; }));
}

// The QPointer becomes null, so restarting deletes the previous timer and leaves a new, running
// one in its place.
TEST_F(AutoActivationSourcesTest, RestartingTheTimerReplacesTheOldOne) {
    ProfileManager& manager = ProfileManager::shared();
    QPointer<QTimer> first = manager.autoActivationTimer();
    manager.startAutoActivationTimer();
    EXPECT_FALSE(first);
    EXPECT_TRUE(manager.autoActivationTimer()->isActive());
}

// Three posts arrive 200 ms apart. The test expects a single check about two seconds after the
// last post, so each post restarts the delay.
TEST_F(AutoActivationSourcesTest, BurstOfDisplayChangesCausesOneCheckTwoSecondsAfterTheLast) {
    storeAlwaysMatching();
    ProfileManager& manager = ProfileManager::shared();
    watchApplications(manager);
    NotificationCenter& centre = platform.context().notificationCenter();
    QElapsedTimer sinceLast;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) runFor(200);
        centre.post("displaysDidChange");
        sinceLast.start();
    }
    // The runFor(200) pauses between posts stay below the delay, so no check has run yet.
    EXPECT_EQ(applications, 0);
    // Timers never fire early, so only the lower bound is checked (the machine may be slow).
    ASSERT_TRUE(runUntil([&] { return applications > 0; }, 10'000));
    EXPECT_GE(sinceLast.elapsed(), 1900);
    // After the first application, drainEvents proves no second check follows: the debouncer is
    // idle and the count stays at one. The result is "A" because nothing was active before.
    drainEvents();
    EXPECT_FALSE(manager.displayChangeDebouncer()->isPending());
    EXPECT_EQ(applications, 1);
    EXPECT_EQ(activeName(), "A");
}

// flush() runs the pending check at once instead of waiting for the delay. drainEvents then lets
// the asynchronous check finish.
TEST_F(AutoActivationSourcesTest, PendingDisplayCheckRunsWhenFlushed) {
    storeAlwaysMatching();
    ProfileManager& manager = ProfileManager::shared();
    platform.context().notificationCenter().post("displaysDidChange");
    ASSERT_TRUE(manager.displayChangeDebouncer()->isPending());
    manager.displayChangeDebouncer()->flush();
    drainEvents();
    EXPECT_EQ(activeName(), "A");
}

// The fake's change() calls the manager's callback synchronously. The check is only queued, so the
// profile appears after the event loop runs.
TEST_F(AutoActivationSourcesTest, PowerSourceChangeStartsACheckOnTheMainLoop) {
    storeAlwaysMatching();
    ProfileManager& manager = ProfileManager::shared();
    EXPECT_TRUE(manager.observesPowerSources());
    platform.powerSources->change();
    EXPECT_FALSE(manager.activeProfile());  // queued, not run inside the callback
    drainEvents();
    EXPECT_EQ(activeName(), "A");
}

// With notifies set to false the manager does not observe power sources, yet the timer still runs
// and display notifications still arm the debouncer.
TEST_F(AutoActivationSourcesTest, WithoutPowerNotificationsTheOtherSourcesStillWork) {
    platform.powerSources->notifies = false;
    storeAlwaysMatching();
    ProfileManager& manager = ProfileManager::shared();
    EXPECT_FALSE(manager.observesPowerSources());
    EXPECT_TRUE(manager.autoActivationTimer()->isActive());
    platform.context().notificationCenter().post("displaysDidChange");
    EXPECT_TRUE(manager.displayChangeDebouncer()->isPending());
}
