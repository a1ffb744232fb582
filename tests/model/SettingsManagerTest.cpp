/*
 * Tests for SettingsManager, run against a fake platform whose preferences store the fixture also
 * reaches directly. Each test plants raw stored values through that store, then checks what the
 * manager's load methods return and what its save methods leave behind. The tests cover registered
 * fallbacks, clamping of stored numbers, and per-display maps that drop and report unreadable
 * entries while keeping them across writes. They also cover the JSON-held schedule, profiles and
 * hotkeys, the backup of unreadable profiles, and a full reset. Standard output is captured around
 * loads, either to keep runs quiet or to compare the one-line reports of unreadable entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "fakes/FakePlatform.h"
#include "model/JsonCodec.h"
#include "model/SettingsManager.h"

using namespace dovra;
using namespace dovra::hotkeys;

namespace {

// gtest builds a new fixture for every test, so each test starts with a fresh FakePlatform and an
// empty preferences domain.
class SettingsManagerTest : public testing::Test {
protected:
    // Must stay declared first: the two references below are bound in declaration order and depend
    // on the platform already existing.
    test::FakePlatform platform;
    // Raw access to the same store the manager uses, for planting values and inspecting exactly
    // what was written.
    test::FakePreferences& prefs = *platform.preferences;
    // Obtained after the platform exists; the first test checks that this instance answers with
    // the fake preferences as its defaults.
    SettingsManager& settings = SettingsManager::shared();

    // Each call draws a new random id, so two profiles built with the same name still compare
    // unequal.
    Profile sampleProfile(const QString& name) {
        Profile p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.displaySettings = {{"A-B-1", 40, 30, 5000, true}};
        // 10.25 and 20.5 are exact in binary, so these timestamps can compare equal after a round
        // trip through storage.
        p.createdAt = 10.25;
        p.modifiedAt = 20.5;
        return p;
    }
};

}  // namespace

// The shared instance is one object, and its defaults are the fake preferences rather than a
// separate store.
TEST_F(SettingsManagerTest, SharedInstanceUsesTheContextPreferences) {
    EXPECT_EQ(&SettingsManager::shared(), &settings);
    EXPECT_EQ(&settings.defaults(), &prefs);
    // Registered defaults answer reads but are never stored.
    EXPECT_TRUE(prefs.stored().isEmpty());
}

// With nothing stored, every reader must answer from registered defaults or an empty value,
// without writing anything.
TEST_F(SettingsManagerTest, EmptyDomainGivesEveryFallBack) {
    const std::pair<const QString*, bool> booleans[] = {
        {&keys::launchAtLogin, false},        {&keys::restoreOnQuit, true},
        {&keys::nightShiftEnabled, false},    {&keys::contrastEnabled, false},
        {&keys::sentryEnabled, true},         {&keys::hasCompletedOnboarding, false},
        {&keys::perDisplayBrightness, false},
    };
    for (const auto& [key, value] : booleans)
        EXPECT_EQ(settings.defaults().boolValue(*key), value) << key->toStdString();
    EXPECT_EQ(settings.defaults().integerValue(keys::quickDimPercentage), 20);
    EXPECT_EQ(settings.defaults().integerValue(keys::nightShiftTemperature), 6500);
    // A boolean default read as an integer gives 0, the same as a key with no default at all.
    EXPECT_EQ(settings.defaults().integerValue(keys::launchAtLogin), 0);
    EXPECT_EQ(settings.defaults().integerValue(QStringLiteral("unknown")), 0);
    // stringValue yields an empty optional when no text is stored or registered.
    EXPECT_FALSE(settings.defaults().stringValue(keys::activeProfileId));
    EXPECT_TRUE(settings.loadPerDisplayBrightness().isEmpty());
    EXPECT_TRUE(settings.loadPerDisplayContrast().isEmpty());
    EXPECT_TRUE(settings.loadPerDisplayTemperature().isEmpty());
    EXPECT_TRUE(settings.loadDisplayCustomNames().isEmpty());
    EXPECT_EQ(settings.loadNightShiftSchedule(), NightShiftSchedule::defaultSchedule());
    // No stored hotkeys reads as an empty optional, which is distinct from an empty map (see
    // HotkeysSaveAndRemove).
    EXPECT_FALSE(settings.loadHotkeys());
    EXPECT_TRUE(settings.loadProfiles().empty());
    EXPECT_TRUE(prefs.stored().isEmpty());
}

// One table across the stored numbers and their readers: each reads what it
// can into the range its control offers. A scalar falls back to its default, a
// map entry is left out (and kept, see below), a JSON value that cannot hold
// the number reads as unreadable as a whole.
TEST_F(SettingsManagerTest, StoredNumbersAreReadIntoTheRangeTheirControlOffers) {
    // Stands for "beyond every range": within() clamps it to the reader's highest value, and -kBig
    // to its lowest.
    constexpr double kBig = 1e300;
    struct Case {
        const char* name;
        QVariant value;
        // The number each kind of reader sees before its range, or nothing.
        std::optional<double> scalar;
        std::optional<double> entry;
        // The literal number text spliced into the schedule and profile JSON below.
        const char* json;                  // nullptr: JSON cannot hold it
        // What the JSON readers take from that text before clamping; nullopt means the whole JSON
        // value is treated as unreadable.
        std::optional<double> fromJson;
    };
    const qint64 i64max = std::numeric_limits<qint64>::max(), i64min = std::numeric_limits<qint64>::min();
    const double inf = std::numeric_limits<double>::infinity();
    // For example, "fraction" 35.9 reads as a scalar (quick dim gives 35) but is dropped as a map
    // entry and makes the JSON unreadable, while "largest uint64" clamps as a scalar or entry but
    // fails in JSON.
    const Case cases[] = {
        {"in every range", QVariant(qint64(40)), 40, 40, "40", 40},
        {"3000", QVariant(qint64(3000)), 3000, 3000, "3000", 3000},
        {"zero", QVariant(qint64(0)), 0, 0, "0", 0},
        {"negative", QVariant(qint64(-7)), -7, -7, "-7", -7},
        {"largest int64", QVariant(i64max), kBig, kBig, "9223372036854775807", kBig},
        {"smallest int64", QVariant(i64min), -kBig, -kBig, "-9223372036854775808", -kBig},
        {"largest uint64", QVariant(std::numeric_limits<quint64>::max()), kBig, kBig, "18446744073709551615",
         std::nullopt},
        {"uint", QVariant(uint(4000000000u)), kBig, kBig, "4000000000", kBig},
        {"whole double", QVariant(60.0), 60, 60, "60.0", 60},
        {"1e308", QVariant(1e308), kBig, kBig, "1e308", std::nullopt},
        {"-1e308", QVariant(-1e308), -kBig, -kBig, "-1e308", std::nullopt},
        {"double 2^63", QVariant(0x1p63), kBig, kBig, "9223372036854775808", std::nullopt},
        {"infinity", QVariant(inf), kBig, kBig, nullptr, std::nullopt},
        {"minus infinity", QVariant(-inf), -kBig, -kBig, nullptr, std::nullopt},
        {"NaN", QVariant(std::nan("")), std::nullopt, std::nullopt, nullptr, std::nullopt},
        {"fraction", QVariant(35.9), 35.9, std::nullopt, "35.9", std::nullopt},
        {"text of a number", QVariant(QStringLiteral(" 45 ")), 45, std::nullopt, "\"45\"", std::nullopt},
        {"text of a fraction", QVariant(QStringLiteral("2750.5")), 2750.5, std::nullopt, nullptr, std::nullopt},
        {"other text", QVariant(QStringLiteral("warm")), std::nullopt, std::nullopt, "\"warm\"", std::nullopt},
        {"Boolean", QVariant(true), std::nullopt, std::nullopt, "true", std::nullopt},
        {"bytes", QVariant(QByteArray("40")), std::nullopt, std::nullopt, nullptr, std::nullopt},
    };
    // Clamps in double, then truncates toward zero: 35.9 in 5..50 gives 35, and kBig in 2700..6500
    // gives 6500. NaN never reaches it, because those cases carry nullopt.
    const auto within = [](double n, qint64 lowest, qint64 highest) {
        return qint64(std::clamp(n, double(lowest), double(highest)));
    };

    // Pointer to member, so one loop can drive each scalar reader with its own range and fallback.
    struct Scalar {
        const QString* key;
        qint64 (SettingsManager::*read)();
        qint64 lowest, highest, fallback;
    };
    // "negative" -7 reads as 5 for quick dim and as 2700 for temperature; unreadable values give
    // 20 and 6500.
    const Scalar scalars[] = {
        {&keys::quickDimPercentage, &SettingsManager::loadQuickDimPercentage, 5, 50, 20},
        {&keys::nightShiftTemperature, &SettingsManager::loadNightShiftTemperature, 2700, 6500, 6500},
    };
    // A map reader with the range its entries are clamped into; a map has no fallback, because
    // unreadable entries are simply left out.
    struct Map {
        const QString* key;
        LevelMap (SettingsManager::*read)();
        qint64 lowest, highest;
    };
    const Map maps[] = {
        {&keys::perDisplayBrightness, &SettingsManager::loadPerDisplayBrightness, 0, 100},
        {&keys::perDisplayContrast, &SettingsManager::loadPerDisplayContrast, 0, 100},
        {&keys::perDisplayTemperature, &SettingsManager::loadPerDisplayTemperature, 2700, 6500},
        {&keys::brightnessBeforeQuickDim, &SettingsManager::loadBrightnessBeforeQuickDim, 0, 100},
    };

    // Unreadable entries are reported on stdout. It is captured here only to keep the run quiet,
    // and the text is thrown away at the end.
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& s : scalars) {
            SCOPED_TRACE(s.key->toStdString());
            // Overwrites the previous case's value, so no case sees leftovers.
            prefs.setValue(*s.key, c.value);
            EXPECT_EQ((settings.*s.read)(), c.scalar ? within(*c.scalar, s.lowest, s.highest) : s.fallback);
        }
        for (const auto& m : maps) {
            SCOPED_TRACE(m.key->toStdString());
            // A readable neighbour beside the case value shows that one bad entry does not cost
            // the others.
            prefs.setDictionary(*m.key, {{"A-B-1", qint64(50)}, {"A-B-2", c.value}});
            const LevelMap read = (settings.*m.read)();
            // 50 is clamped as well, so the temperature map reads it as 2700.
            EXPECT_EQ(read.value("A-B-1"), within(50, m.lowest, m.highest)) << "the others are read";
            if (c.entry) {
                EXPECT_EQ(read.value("A-B-2", -1), within(*c.entry, m.lowest, m.highest));
                // A readable entry, even a clamped one, is not reported as unreadable.
                EXPECT_TRUE(settings.unreadableEntries(*m.key).isEmpty());
            } else {
                EXPECT_FALSE(read.contains("A-B-2"));
                // The dropped entry is named by its key so it can be kept on the next write.
                EXPECT_EQ(settings.unreadableEntries(*m.key), QStringList{"A-B-2"});
            }
        }
        // Infinity, NaN, bytes and fractional text cannot be spelled in JSON, so those cases stop
        // here.
        if (!c.json) continue;
        const std::string number = c.json;
        // The number becomes transitionDuration in an otherwise valid custom schedule.
        prefs.setData(keys::nightShiftSchedule,
                      QByteArray::fromStdString(R"({"mode":"Custom Schedule","transitionDuration":)" + number +
                                                R"(,"applyToAllDisplays":false})"));
        const NightShiftSchedule schedule = settings.loadNightShiftSchedule();
        if (c.fromJson) {
            // Clamped into 1..120: "3000" reads 120, while "0" and "-7" read 1.
            EXPECT_EQ(schedule.transitionDuration, within(*c.fromJson, 1, 120));
            EXPECT_EQ(schedule.mode, NightShiftSchedule::ScheduleMode::custom);
        } else {
            // One unusable field replaces the whole schedule with the default, not just that
            // field.
            EXPECT_EQ(schedule, NightShiftSchedule::defaultSchedule());
        }
        // The same number fills brightness, contrast and colour temperature of one display in a
        // one-profile list.
        prefs.setData(keys::profiles,
                      QByteArray::fromStdString(
                          R"([{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"Desk","displaySettings":[)"
                          R"({"displayId":"A-B-1","brightness":)" + number + R"(,"contrast":)" + number +
                          R"(,"colorTemperature":)" + number +
                          R"(,"nightShiftEnabled":true}],"quickDimEnabled":false,"triggers":[],)"
                          R"("createdAt":1,"modifiedAt":2}])"));
        const std::vector<Profile> profiles = settings.loadProfiles();
        if (c.fromJson) {
            ASSERT_EQ(profiles.size(), 1u);
            const DisplaySettings& d = profiles[0].displaySettings.at(0);
            // "40" gives brightness 40, but colour temperature 2700 after clamping into
            // 2700..6500.
            EXPECT_EQ(d.brightness, within(*c.fromJson, 0, 100));
            EXPECT_EQ(d.contrast, within(*c.fromJson, 0, 100));
            EXPECT_EQ(d.colorTemperature, within(*c.fromJson, 2700, 6500));
        } else {
            // One unusable number empties the whole list instead of dropping a single profile.
            EXPECT_TRUE(profiles.empty());
        }
    }
    testing::internal::GetCapturedStdout();
}

// Text, bytes, a number, a list and an empty map must each read as an empty map for both a level
// map and the names map.
TEST_F(SettingsManagerTest, DictionaryOfTheWrongKindOrEmptyReadsEmpty) {
    for (const QVariant& value :
         {QVariant(QStringLiteral("x")), QVariant(QByteArray("{}")), QVariant(qint64(3)),
          QVariant(QVariantList{1, 2}), QVariant(QVariantMap{})}) {
        prefs.setValue(keys::perDisplayBrightness, value);
        prefs.setValue(keys::displayCustomNames, value);
        EXPECT_TRUE(settings.loadPerDisplayBrightness().isEmpty());
        EXPECT_TRUE(settings.loadDisplayCustomNames().isEmpty());
    }
    // A back end may hand a dictionary back as a hash.
    prefs.setValue(keys::perDisplayBrightness, QVariantHash{{"A-B-1", 5}});
    // A plain int 5 in the hash still reads as the level 5.
    EXPECT_EQ(settings.loadPerDisplayBrightness(), (LevelMap{{"A-B-1", 5}}));
}

// An empty string is still text, so it is kept as a name.
TEST_F(SettingsManagerTest, CustomNamesReadOnlyTexts) {
    prefs.setDictionary(keys::displayCustomNames, {{"1", "Left"}, {"22", ""}});
    EXPECT_EQ(settings.loadDisplayCustomNames(), (QMap<QString, QString>{{"1", "Left"}, {"22", ""}}));
    testing::internal::CaptureStdout();
    // An integer, bytes, a Boolean and an invalid QVariant are each not text: that entry is
    // dropped and reported, and "1" survives.
    for (const QVariant& bad :
         {QVariant(qint64(5)), QVariant(QByteArray("Right")), QVariant(false), QVariant()}) {
        prefs.setDictionary(keys::displayCustomNames, {{"1", "Left"}, {"2", bad}});
        EXPECT_EQ(settings.loadDisplayCustomNames(), (QMap<QString, QString>{{"1", "Left"}})) << bad.typeName();
        EXPECT_EQ(settings.unreadableEntries(keys::displayCustomNames), QStringList{"2"});
    }
    testing::internal::GetCapturedStdout();
}

// Saving the same display twice replaces its value (70 then 75) and leaves other displays as they
// are.
TEST_F(SettingsManagerTest, OneEntryWritesReplaceAndKeepTheRest) {
    settings.saveBrightness(70, "A-B-1");
    settings.saveBrightness(40, "A-B-2");
    settings.saveBrightness(75, "A-B-1");
    EXPECT_EQ(settings.loadPerDisplayBrightness(), (LevelMap{{"A-B-1", 75}, {"A-B-2", 40}}));
    settings.saveContrast(50, "A-B-1");
    // Contrast lives in its own map, so brightness still holds two entries.
    EXPECT_EQ(settings.loadPerDisplayContrast(), (LevelMap{{"A-B-1", 50}}));
    EXPECT_EQ(settings.loadPerDisplayBrightness().size(), 2);

    // Written as integers, so another reader of the file sees whole numbers.
    EXPECT_EQ(prefs.stored().value(keys::perDisplayBrightness).toMap().value("A-B-1").typeId(),
              QMetaType::LongLong);

    // The store keeps no copy: a change made behind its back is kept by the next write.
    prefs.setDictionary(keys::perDisplayBrightness, {{"X", qint64(1)}});
    // The entry X, planted directly in the store, survives because the save starts from what is
    // stored now.
    settings.saveBrightness(2, "Y");
    EXPECT_EQ(settings.loadPerDisplayBrightness(), (LevelMap{{"X", 1}, {"Y", 2}}));

    // A value that is no dictionary is replaced by one holding the new entry.
    prefs.setString(keys::perDisplayContrast, "garbage");
    // The text under this key is not merged; the saved map holds only the new entry.
    settings.saveContrast(9, "Z");
    EXPECT_EQ(settings.loadPerDisplayContrast(), (LevelMap{{"Z", 9}}));
}

// One unreadable value must not cost the other entries at the next write, be
// it one the storage cannot read (null in the file) or one of the wrong kind.
TEST_F(SettingsManagerTest, WritesKeepTheEntriesThatAReadLeavesOut) {
    // Describes one stored map and a way to write a single entry into it.
    struct Target {
        const QString* key;
        // Brightness, contrast and names write one entry directly. Temperature and quick-dim load
        // the whole map, insert into it and save it back, so they check that saving a loaded map,
        // which lacks its unreadable entries, still keeps them.
        std::function<void(const QString&)> write;  // sets 60 for the key, or a name
        QVariant written;
    };
    const Target targets[] = {
        {&keys::perDisplayBrightness, [&](const QString& k) { settings.saveBrightness(60, k); }, qint64(60)},
        {&keys::perDisplayContrast, [&](const QString& k) { settings.saveContrast(60, k); }, qint64(60)},
        {&keys::perDisplayTemperature,
         [&](const QString& k) {
             LevelMap map = settings.loadPerDisplayTemperature();
             map.insert(k, 3000);
             settings.savePerDisplayTemperature(map);
         },
         qint64(3000)},
        {&keys::brightnessBeforeQuickDim,
         [&](const QString& k) {
             LevelMap map = settings.loadBrightnessBeforeQuickDim();
             map.insert(k, 60);
             settings.saveBrightnessBeforeQuickDim(map);
         },
         qint64(60)},
        {&keys::displayCustomNames, [&](const QString& k) { settings.saveCustomName(QStringLiteral("Desk"), k); },
         QStringLiteral("Desk")},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.key->toStdString());
        // The good value lies inside each map's range (4000 for temperature) so it stays readable,
        // and wrongKind is the opposite kind to what the map accepts.
        const bool names = *t.key == keys::displayCustomNames;
        const QVariant good = names                                     ? QVariant(QStringLiteral("Left"))
                              : *t.key == keys::perDisplayTemperature ? QVariant(qint64(4000))
                                                                      : QVariant(qint64(50));
        const QVariant wrongKind = names ? QVariant(qint64(7)) : QVariant(QStringLiteral("high"));
        // Starts every target from an empty domain so earlier targets leave nothing behind.
        prefs.removeDomain();
        prefs.setDictionary(*t.key, {{"good", good}, {"wrongKind", wrongKind}});
        // Adds a member the storage itself cannot read, alongside the wrong-kind entry.
        prefs.addUnreadableMember(*t.key, "null");

        testing::internal::CaptureStdout();
        t.write("new");
        // Replacing an unreadable entry is a write of that entry like any other.
        t.write("wrongKind");
        testing::internal::GetCapturedStdout();

        // good is kept, new is added, wrongKind is replaced by the written value, and the
        // unreadable member stays untouched and still reported.
        EXPECT_EQ(prefs.stored().value(*t.key).toMap(),
                  (QVariantMap{{"good", good}, {"new", t.written}, {"wrongKind", t.written}}));
        EXPECT_EQ(prefs.unreadableMembers(*t.key), QStringList{"null"});
        EXPECT_EQ(settings.unreadableEntries(*t.key), QStringList{"null"});
    }

    // Quick Dim off with nothing readable left: only what cannot be read stays.
    prefs.setDictionary(keys::brightnessBeforeQuickDim, {{"A", qint64(40)}, {"B", 40.5}});
    // Saving an empty map removes the readable A but keeps the unreadable B.
    settings.saveBrightnessBeforeQuickDim({});
    EXPECT_EQ(prefs.stored().value(keys::brightnessBeforeQuickDim).toMap(), (QVariantMap{{"B", 40.5}}));
    prefs.setDictionary(keys::brightnessBeforeQuickDim, {{"A", qint64(40)}});
    settings.saveBrightnessBeforeQuickDim({});
    // With no unreadable entries left, saving an empty map removes the key entirely.
    EXPECT_FALSE(prefs.contains(keys::brightnessBeforeQuickDim));
}

// Said once a run per map, in one line, not at every listing of the displays.
TEST_F(SettingsManagerTest, EntriesThatCannotBeReadAreSaidOnceAMap) {
    // Brightness holds a wrong-kind entry plus an unreadable member; names holds a key with a line
    // break; contrast is wholly readable.
    prefs.setDictionary(keys::perDisplayBrightness, {{"A-B-1", qint64(50)}, {"text", QStringLiteral("x")}});
    prefs.addUnreadableMember(keys::perDisplayBrightness, "null");
    prefs.setDictionary(keys::displayCustomNames, {{"1", "Left"}, {"2\nsecond line", qint64(7)}});
    prefs.setDictionary(keys::perDisplayContrast, {{"A-B-1", qint64(50)}});

    testing::internal::CaptureStdout();
    // Three rounds of loads produce one report per map, and none for contrast.
    for (int i = 0; i < 3; ++i) {
        settings.loadPerDisplayBrightness();
        settings.loadDisplayCustomNames();
        settings.loadPerDisplayContrast();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "perDisplayBrightness: 2 entries could not be read (\"null\", \"text\"); they are kept in the "
              "file and not used\n"
              "displayCustomNames: 1 entry could not be read (\"2\\u000asecond line\"); it is kept in the "
              "file and not used\n");
}

// Saving a name for "1" again replaces it instead of adding a second entry.
TEST_F(SettingsManagerTest, CustomNameSetReplaceAndRemove) {
    settings.saveCustomName(QStringLiteral("Left"), "1");
    settings.saveCustomName(QStringLiteral("Right"), "2");
    settings.saveCustomName(QStringLiteral("Centre"), "1");
    EXPECT_EQ(settings.loadDisplayCustomNames(), (QMap<QString, QString>{{"1", "Centre"}, {"2", "Right"}}));
    // nullopt removes the name for that display.
    settings.saveCustomName(std::nullopt, "1");
    EXPECT_EQ(settings.loadDisplayCustomNames(), (QMap<QString, QString>{{"2", "Right"}}));
    // Removing a name that is not there rewrites the dictionary unchanged.
    const int writes = prefs.writes;
    settings.saveCustomName(std::nullopt, "9");
    // Exactly one write happens even though nothing changed.
    EXPECT_EQ(prefs.writes, writes + 1);
    EXPECT_EQ(prefs.stored().value(keys::displayCustomNames).toMap(), (QVariantMap{{"2", "Right"}}));
}

// The custom schedule round-trips through storage exactly, range and duration included.
TEST_F(SettingsManagerTest, ScheduleSaveLoadAndFallBacks) {
    NightShiftSchedule custom{NightShiftSchedule::ScheduleMode::custom, TimeRange{{20, 15}, {6, 45}}, 90,
                              false};
    settings.saveNightShiftSchedule(custom);
    // The schedule is stored as encoded bytes, not as a map.
    EXPECT_EQ(prefs.stored().value(keys::nightShiftSchedule).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(settings.loadNightShiftSchedule(), custom);

    // Covers an unknown mode text, missing fields, bytes that are not JSON, and correct JSON held
    // as text instead of bytes.
    const QVariant unreadable[] = {
        QVariant(QByteArray(R"({"mode":"Evening","transitionDuration":30,"applyToAllDisplays":true})")),
        QVariant(QByteArray(R"({"mode":"Manual","applyToAllDisplays":true})")),
        QVariant(QByteArray("\x00\xff", 2)),
        QVariant(QString::fromUtf8(*json::encodeSchedule(custom))),  // right text, wrong kind
    };
    for (const auto& value : unreadable) {
        prefs.setValue(keys::nightShiftSchedule, value);
        EXPECT_EQ(settings.loadNightShiftSchedule(), NightShiftSchedule::defaultSchedule());
        // A failed load falls back without rewriting or removing the stored value.
        EXPECT_EQ(prefs.stored().value(keys::nightShiftSchedule), value);  // loading changes nothing
    }
}

// Two profiles round-trip, and an empty list is stored as "[]" rather than removed.
TEST_F(SettingsManagerTest, ProfilesSaveLoadAndFallBacks) {
    const std::vector<Profile> profiles{sampleProfile("One"), sampleProfile("Two")};
    settings.saveProfiles(profiles);
    EXPECT_EQ(settings.loadProfiles(), profiles);
    settings.saveProfiles({});
    EXPECT_TRUE(settings.loadProfiles().empty());
    EXPECT_EQ(prefs.stored().value(keys::profiles).toByteArray(), "[]");

    // A profile that cannot be written leaves the stored list as it was.
    settings.saveProfiles(profiles);
    Profile broken = sampleProfile("Broken");
    // NaN cannot be written as JSON, so encoding this list fails.
    broken.modifiedAt = std::nan("");
    settings.saveProfiles({profiles[0], broken});
    // The failed save leaves the earlier two-profile list in place.
    EXPECT_EQ(settings.loadProfiles(), profiles);

    // A numeric id is unreadable, so the whole list reads as empty.
    prefs.setData(keys::profiles, "[{\"id\":1}]");
    EXPECT_TRUE(settings.loadProfiles().empty());
    // The right JSON as text instead of bytes is unreadable too.
    prefs.setString(keys::profiles, "[]");
    EXPECT_TRUE(settings.loadProfiles().empty());
}

// An unreadable profiles value is copied to profilesUnreadable, and the method returns whether it
// did so.
TEST_F(SettingsManagerTest, BackUpUnreadableProfiles) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        bool unreadable;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, false},
        {"readable list", QVariant(*json::encodeProfiles({sampleProfile("One")})), false},
        {"empty list", QVariant(QByteArray("[]")), false},
        {"bad JSON", QVariant(QByteArray("[{")), true},
        {"bad field", QVariant(QByteArray(R"([{"id":"x"}])")), true},
        {"not bytes", QVariant(QStringLiteral("[]")), true},
        {"a number", QVariant(qint64(4)), true},
        {"invalid UTF-8", QVariant(QByteArray("\xff\xfe\x00", 3)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.removeDomain();
        // An older backup is planted first: unreadable cases must overwrite it, and readable ones
        // must leave it alone.
        prefs.setData(keys::profilesUnreadable, "older copy");
        if (c.stored) prefs.setValue(keys::profiles, *c.stored);
        // Snapshot taken so the test can tell whether anything was added or changed.
        const QVariantMap before = prefs.stored();

        testing::internal::CaptureStdout();
        const bool backedUp = settings.backUpUnreadableProfiles();
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(backedUp, c.unreadable);
        if (c.unreadable) {
            EXPECT_EQ(out, "Stored profiles could not be read; kept under profilesUnreadable\n");
            // The backup holds exactly the stored value, whatever its kind.
            EXPECT_EQ(prefs.stored().value(keys::profilesUnreadable), *c.stored);
            // The original is kept, not removed, after it is copied.
            EXPECT_EQ(prefs.stored().value(keys::profiles), *c.stored);
            // The size stays the same because profilesUnreadable already existed, so no key is
            // added.
            EXPECT_EQ(prefs.stored().size(), before.size());
        } else {
            EXPECT_EQ(out, "");
            // Nothing stored, a readable list and an empty list change nothing and print nothing.
            EXPECT_EQ(prefs.stored(), before);
        }
    }
}

// Hotkeys are stored as one JSON array alternating action names and binding objects; any malformed
// part makes the whole value unreadable.
TEST_F(SettingsManagerTest, HotkeysLoadCases) {
    struct Case {
        const char* name;
        QVariant stored;
        std::optional<HotkeyMap> expected;
    };
    // The empty modifier set used in the expected bindings.
    const std::set<ModifierKey> none;
    // In "later pair wins" the second binding of Open Dovra (keyCode 2) replaces the first
    // (keyCode 1).
    const Case cases[] = {
        {"object instead of array", QByteArray(R"({"Open Dovra":{"keyCode":46,"modifiers":[]}})"),
         std::nullopt},
        {"odd length", QByteArray(R"(["Open Dovra",{"keyCode":46,"modifiers":[]},"Next Profile"])"),
         std::nullopt},
        {"unknown action", QByteArray(R"(["Open Settings",{"keyCode":46,"modifiers":[]}])"), std::nullopt},
        {"binding without keyCode", QByteArray(R"(["Open Dovra",{"modifiers":[]}])"), std::nullopt},
        {"text instead of bytes", QStringLiteral("[]"), std::nullopt},
        {"later pair wins",
         QByteArray(
             R"(["Open Dovra",{"keyCode":1,"modifiers":[]},"Open Dovra",{"keyCode":2,"modifiers":[]}])"),
         HotkeyMap{{HotkeyAction::openDovra, {2, none}}}},
        {"two actions",
         QByteArray(
             R"(["Next Profile",{"keyCode":35,"modifiers":[]},"Open Dovra",{"keyCode":46,"modifiers":[]}])"),
         HotkeyMap{{HotkeyAction::openDovra, {46, none}}, {HotkeyAction::nextProfile, {35, none}}}},
        {"empty array is a value", QByteArray("[]"), HotkeyMap{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setValue(keys::hotkeys, c.stored);
        EXPECT_EQ(settings.loadHotkeys(), c.expected);
        // Loading never rewrites the stored value, even when it is unreadable.
        EXPECT_EQ(prefs.stored().value(keys::hotkeys), c.stored);
    }
}

// An empty map is stored and reads back as an empty map; only nullopt removes the key, after which
// loading yields nullopt.
TEST_F(SettingsManagerTest, HotkeysSaveAndRemove) {
    settings.saveHotkeys(defaultHotkeys());
    EXPECT_EQ(settings.loadHotkeys(), defaultHotkeys());
    settings.saveHotkeys(HotkeyMap{});
    EXPECT_EQ(settings.loadHotkeys(), HotkeyMap{});
    EXPECT_TRUE(prefs.contains(keys::hotkeys));
    settings.saveHotkeys(std::nullopt);
    EXPECT_FALSE(prefs.contains(keys::hotkeys));
    EXPECT_FALSE(settings.loadHotkeys());
    settings.saveHotkeys(std::nullopt);  // removing what is not there is harmless
    EXPECT_FALSE(prefs.contains(keys::hotkeys));
}

// Stores values through both the raw store and the manager, then resets.
TEST_F(SettingsManagerTest, ResetRemovesEverythingDurablyAndKeepsTheDefaults) {
    prefs.setInteger(keys::quickDimPercentage, 35);
    prefs.setBool(keys::restoreOnQuit, false);
    prefs.setBool(keys::hasCompletedOnboarding, true);
    prefs.setString(keys::activeProfileId, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    settings.saveBrightness(50, "A-B-1");
    settings.saveCustomName(QStringLiteral("Left"), "1");
    settings.saveNightShiftSchedule({NightShiftSchedule::ScheduleMode::custom, std::nullopt, 5, false});
    settings.saveProfiles({sampleProfile("One")});
    settings.saveHotkeys(defaultHotkeys());

    settings.resetAllSettings();

    EXPECT_TRUE(prefs.stored().isEmpty());
    // The reset makes exactly one synchronization of the store.
    EXPECT_EQ(prefs.synchronizations, 1);
    // Registered defaults still answer after the reset, though nothing is stored.
    EXPECT_EQ(settings.defaults().integerValue(keys::quickDimPercentage), 20);
    EXPECT_TRUE(settings.defaults().boolValue(keys::restoreOnQuit));
    EXPECT_FALSE(settings.defaults().boolValue(keys::hasCompletedOnboarding));
    EXPECT_FALSE(settings.defaults().stringValue(keys::activeProfileId));
    EXPECT_TRUE(settings.loadPerDisplayBrightness().isEmpty());
    EXPECT_TRUE(settings.loadDisplayCustomNames().isEmpty());
    EXPECT_EQ(settings.loadNightShiftSchedule(), NightShiftSchedule::defaultSchedule());
    EXPECT_TRUE(settings.loadProfiles().empty());
    EXPECT_FALSE(settings.loadHotkeys());
    // The reset keeps the same shared instance.
    EXPECT_EQ(&SettingsManager::shared(), &settings);
}
