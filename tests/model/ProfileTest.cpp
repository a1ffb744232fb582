/*
 * Tests the Profile model: settings lookup and update by displayId, equality and hashing, the
 * exact trigger type texts, and the built-in profile list. profileWith fixes createdAt at 100 and
 * modifiedAt at 200, so each test can see which timestamp a call changes. The last test relies on
 * a FakePlatform clock being active the first time Profile::defaultProfiles runs in the process.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fakes/FakePlatform.h"
#include "model/Profile.h"

using namespace dovra;

namespace {

Profile profileWith(std::vector<DisplaySettings> settings) {
    Profile p;
    p.id = QUuid::createUuid();
    p.name = "P";
    p.displaySettings = std::move(settings);
    // Fixed times that are distinct from every timestamp the tests pass to updateSettings.
    p.createdAt = 100;
    p.modifiedAt = 200;
    return p;
}

}  // namespace

// Lookup scans the list in order and returns a copy of the first match; a later entry with the
// same key is never returned.
TEST(ProfileSettings, FirstEntryForTheKeyOrNothing) {
    const DisplaySettings first{"A-B-1", 10, std::nullopt, 6500, false};
    const DisplaySettings second{"A-B-1", 90, 40, 3000, true};
    const DisplaySettings other{"C-D-2", 50, 50, 5000, false};
    const Profile p = profileWith({other, first, second});
    EXPECT_EQ(p.settings("A-B-1"), first);
    EXPECT_EQ(p.settings("C-D-2"), other);
    EXPECT_FALSE(p.settings("A-B-2"));
    EXPECT_FALSE(p.settings(""));
    EXPECT_FALSE(profileWith({}).settings("A-B-1"));
}

TEST(ProfileSettings, UpdateReplacesTheFirstEntryInPlaceOrAppends) {
    const DisplaySettings a{"A", 10, std::nullopt, 6500, false};
    const DisplaySettings b{"B", 20, 30, 4000, false};
    // "A" appears at index 0 and index 2, so the test can show which of the two duplicates
    // changes.
    Profile p = profileWith({a, b, a});

    // The given time becomes modifiedAt, while createdAt stays at 100.
    p.updateSettings({"A", 99, std::nullopt, 3000, true}, 300);
    ASSERT_EQ(p.displaySettings.size(), 3u);
    EXPECT_EQ(p.displaySettings[0], (DisplaySettings{"A", 99, std::nullopt, 3000, true}));
    EXPECT_EQ(p.displaySettings[1], b);
    EXPECT_EQ(p.displaySettings[2], a);  // only the first entry for the key changes
    EXPECT_EQ(p.modifiedAt, 300);
    EXPECT_EQ(p.createdAt, 100);

    // A key not yet present is appended at the end.
    p.updateSettings({"C", 1, 2, 3, false}, 400);
    ASSERT_EQ(p.displaySettings.size(), 4u);
    EXPECT_EQ(p.displaySettings.back(), (DisplaySettings{"C", 1, 2, 3, false}));
    EXPECT_EQ(p.modifiedAt, 400);
    EXPECT_EQ(p.createdAt, 100);

    // An identical value still counts as a change.
    p.updateSettings(p.displaySettings[1], 500);
    // Updating with a value equal to the existing entry still stamps modifiedAt.
    EXPECT_EQ(p.modifiedAt, 500);
    EXPECT_EQ(p.displaySettings.size(), 4u);
}

// Equality compares every field exactly, but qHash must depend only on the id, so each changed
// copy differs from base yet hashes the same.
TEST(ProfileEquality, EveryFieldCountsButTheHashUsesTheIdAlone) {
    AutoActivationTrigger t;
    t.id = QUuid::createUuid();
    t.type = AutoActivationTrigger::TriggerType::connectedDisplays;
    t.requiredDisplayIds = QSet<QString>{"a", "b"};
    Profile base = profileWith({{"A", 10, std::nullopt, 6500, false}});
    base.triggers = {t};

    struct Case {
        const char* name;
        std::function<void(Profile&)> change;
    };
    const Case cases[] = {
        {"modifiedAt", [](Profile& p) { p.modifiedAt += 1e-6; }},
        {"createdAt", [](Profile& p) { p.createdAt = 0; }},
        {"name", [](Profile& p) { p.name = "p"; }},
        {"quickDimEnabled", [](Profile& p) { p.quickDimEnabled = true; }},
        {"contrast absent vs 0", [](Profile& p) { p.displaySettings[0].contrast = 0; }},
        {"settings order",
         [](Profile& p) {
             // Only the order changes, and that alone must break equality.
             p.displaySettings.insert(p.displaySettings.begin(), {"B", 1, 1, 1, true});
         }},
        {"trigger set member", [](Profile& p) { p.triggers[0].requiredDisplayIds->insert("c"); }},
        {"trigger set absent vs empty",
         [](Profile& p) { p.triggers[0].requiredDisplayIds = QSet<QString>{}; }},
        {"trigger battery", [](Profile& p) { p.triggers[0].requiresBattery = false; }},
        {"trigger range",
         [](Profile& p) {
             // An out-of-range minute such as 60 is a valid value to store and still counts as a
             // difference.
             p.triggers[0].timeRange = TimeRange{{1, 0}, {0, 60}};
         }},
        {"trigger count", [](Profile& p) { p.triggers.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Profile changed = base;
        c.change(changed);
        EXPECT_NE(changed, base);
        // Same id, same hash; hashing ignores every other field.
        EXPECT_EQ(qHash(changed), qHash(base));
    }
    Profile copy = base;
    // The duplicate "a" and the different order give the same QSet as {"a","b"}, so the copy stays
    // equal.
    copy.triggers[0].requiredDisplayIds = QSet<QString>{"b", "a", "a"};
    EXPECT_EQ(copy, base);
}

TEST(AutoActivationTriggerType, TextsAreExact) {
    using Type = AutoActivationTrigger::TriggerType;
    const std::pair<Type, const char*> texts[] = {
        {Type::connectedDisplays, "Connected Displays"},
        {Type::timeOfDay, "Time of Day"},
        {Type::powerSource, "Power Source"},
    };
    // Each type must map to its text and back, and the match is case- and space-exact.
    for (const auto& [type, text] : texts) {
        EXPECT_EQ(AutoActivationTrigger::rawValue(type), text);
        EXPECT_EQ(AutoActivationTrigger::typeFromRawValue(text), type);
    }
    for (const char* text : {"Time", "time of day", "Time of day", " Power Source", ""})
        EXPECT_FALSE(AutoActivationTrigger::typeFromRawValue(text)) << text;
}

// The built-in list is made once per process; this is the only test here that
// touches it, so the first use comes from this fake clock.
TEST(DefaultProfiles, MadeOnceFromTheContextClockAndStable) {
    std::vector<Profile> first;
    {
        // The fake is scoped, so its clock is gone before the later calls, and those must still
        // give the same list.
        test::FakePlatform platform;
        // This time stamps both createdAt and modifiedAt of every built-in profile on first use.
        platform.clock->set(Date(123456.5));
        first = Profile::defaultProfiles();
    }
    ASSERT_EQ(first.size(), 3u);
    const char* names[] = {"Work", "Movie", "Night"};
    QSet<QUuid> ids;
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Profile& p = first[i];
        EXPECT_EQ(p.name, names[i]);
        EXPECT_FALSE(p.id.isNull());
        ids.insert(p.id);
        EXPECT_TRUE(p.displaySettings.empty());
        EXPECT_FALSE(p.quickDimEnabled);
        EXPECT_EQ(p.createdAt, 123456.5);
        EXPECT_EQ(p.modifiedAt, 123456.5);
    }
    // All three profile ids must be distinct.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(first[0].triggers.empty());
    EXPECT_TRUE(first[1].triggers.empty());
    ASSERT_EQ(first[2].triggers.size(), 1u);
    const AutoActivationTrigger& night = first[2].triggers[0];
    EXPECT_FALSE(night.id.isNull());
    // The trigger id must also differ from every profile id.
    EXPECT_FALSE(ids.contains(night.id));
    EXPECT_EQ(night.type, AutoActivationTrigger::TriggerType::timeOfDay);
    EXPECT_EQ(night.timeRange, (TimeRange{{22, 0}, {7, 0}}));
    EXPECT_FALSE(night.requiredDisplayIds);
    EXPECT_FALSE(night.requiresBattery);

    // Later uses, in another context or in none, give the same list.
    {
        test::FakePlatform platform;
        platform.clock->set(Date(999));
        // A different clock time here proves the list is not rebuilt.
        EXPECT_EQ(Profile::defaultProfiles(), first);
    }
    EXPECT_EQ(Profile::defaultProfiles(), first);
    // Both calls return a reference to the same object, not a fresh copy.
    EXPECT_EQ(&Profile::defaultProfiles(), &Profile::defaultProfiles());
}
