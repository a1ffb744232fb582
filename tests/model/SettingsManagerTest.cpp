#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes/FakePlatform.h"
#include "model/JsonCodec.h"
#include "model/SettingsManager.h"

using namespace dovra;
using namespace dovra::hotkeys;

namespace {

class SettingsManagerTest : public testing::Test {
protected:
    test::FakePlatform platform;
    test::FakePreferences& prefs = *platform.preferences;
    SettingsManager& settings = SettingsManager::shared();

    Profile sampleProfile(const QString& name) {
        Profile p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.displaySettings = {{"A-B-1", 40, 30, 5000, true}};
        p.createdAt = 10.25;
        p.modifiedAt = 20.5;
        return p;
    }
};

}  // namespace

TEST_F(SettingsManagerTest, SharedInstanceUsesTheContextPreferences) {
    EXPECT_EQ(&SettingsManager::shared(), &settings);
    EXPECT_EQ(&settings.defaults(), &prefs);
    // Registered defaults answer reads but are never stored.
    EXPECT_TRUE(prefs.stored().isEmpty());
}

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
    EXPECT_EQ(settings.defaults().integerValue(keys::launchAtLogin), 0);
    EXPECT_EQ(settings.defaults().integerValue(QStringLiteral("unknown")), 0);
    EXPECT_FALSE(settings.defaults().stringValue(keys::activeProfileId));
    EXPECT_TRUE(settings.loadPerDisplayBrightness().isEmpty());
    EXPECT_TRUE(settings.loadPerDisplayContrast().isEmpty());
    EXPECT_TRUE(settings.loadPerDisplayTemperature().isEmpty());
    EXPECT_TRUE(settings.loadDisplayCustomNames().isEmpty());
    EXPECT_EQ(settings.loadNightShiftSchedule(), NightShiftSchedule::defaultSchedule());
    EXPECT_FALSE(settings.loadHotkeys());
    EXPECT_TRUE(settings.loadProfiles().empty());
    EXPECT_TRUE(prefs.stored().isEmpty());
}

TEST_F(SettingsManagerTest, LevelDictionariesReadAllOrNothing) {
    struct Case {
        const char* name;
        QVariant value;
        std::optional<qint64> level;  // nothing: the whole map reads empty
    };
    const Case cases[] = {
        {"int", QVariant(int(55)), 55},
        {"qint64", QVariant(qint64(-7)), -7},
        {"largest qint64", QVariant(std::numeric_limits<qint64>::max()), std::numeric_limits<qint64>::max()},
        {"uint", QVariant(uint(4000000000u)), 4000000000},
        {"small quint64", QVariant(quint64(80)), 80},
        {"whole double", QVariant(60.0), 60},
        {"negative whole double", QVariant(-2.0), -2},
        {"quint64 above qint64", QVariant(quint64(1) << 63), std::nullopt},
        {"fraction", QVariant(60.5), std::nullopt},
        {"double 2^63", QVariant(0x1p63), std::nullopt},
        {"NaN", QVariant(std::nan("")), std::nullopt},
        {"infinity", QVariant(std::numeric_limits<double>::infinity()), std::nullopt},
        {"text of a number", QVariant(QStringLiteral("60")), std::nullopt},
        {"Boolean", QVariant(true), std::nullopt},
        {"bytes", QVariant(QByteArray("60")), std::nullopt},
        {"invalid", QVariant(), std::nullopt},
        {"nested dictionary", QVariant(QVariantMap{{"x", 1}}), std::nullopt},
    };
    const std::pair<const QString*, LevelMap (SettingsManager::*)()> readers[] = {
        {&keys::perDisplayBrightness, &SettingsManager::loadPerDisplayBrightness},
        {&keys::perDisplayContrast, &SettingsManager::loadPerDisplayContrast},
        {&keys::perDisplayTemperature, &SettingsManager::loadPerDisplayTemperature},
    };
    for (const auto& [key, read] : readers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(key->toStdString() + ": " + c.name);
            prefs.setDictionary(*key, {{"A-B-1", qint64(10)}, {"A-B-2", c.value}, {"A-B-3", 30}});
            const LevelMap map = (settings.*read)();
            if (c.level)
                EXPECT_EQ(map, (LevelMap{{"A-B-1", 10}, {"A-B-2", *c.level}, {"A-B-3", 30}}));
            else
                EXPECT_TRUE(map.isEmpty());
        }
    }
}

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
    EXPECT_EQ(settings.loadPerDisplayBrightness(), (LevelMap{{"A-B-1", 5}}));
}

TEST_F(SettingsManagerTest, CustomNamesReadOnlyTexts) {
    prefs.setDictionary(keys::displayCustomNames, {{"1", "Left"}, {"22", ""}});
    EXPECT_EQ(settings.loadDisplayCustomNames(), (QMap<QString, QString>{{"1", "Left"}, {"22", ""}}));
    for (const QVariant& bad :
         {QVariant(qint64(5)), QVariant(QByteArray("Right")), QVariant(false), QVariant()}) {
        prefs.setDictionary(keys::displayCustomNames, {{"1", "Left"}, {"2", bad}});
        EXPECT_TRUE(settings.loadDisplayCustomNames().isEmpty()) << bad.typeName();
    }
}

TEST_F(SettingsManagerTest, OneEntryWritesReplaceAndKeepTheRest) {
    settings.saveBrightness(70, "A-B-1");
    settings.saveBrightness(40, "A-B-2");
    settings.saveBrightness(75, "A-B-1");
    EXPECT_EQ(settings.loadPerDisplayBrightness(), (LevelMap{{"A-B-1", 75}, {"A-B-2", 40}}));
    settings.saveContrast(50, "A-B-1");
    EXPECT_EQ(settings.loadPerDisplayContrast(), (LevelMap{{"A-B-1", 50}}));
    EXPECT_EQ(settings.loadPerDisplayBrightness().size(), 2);

    // Written as integers, so another reader of the file sees whole numbers.
    EXPECT_EQ(prefs.stored().value(keys::perDisplayBrightness).toMap().value("A-B-1").typeId(),
              QMetaType::LongLong);

    // The store keeps no copy: a change made behind its back is kept by the next write.
    prefs.setDictionary(keys::perDisplayBrightness, {{"X", qint64(1)}});
    settings.saveBrightness(2, "Y");
    EXPECT_EQ(settings.loadPerDisplayBrightness(), (LevelMap{{"X", 1}, {"Y", 2}}));

    // A value that is no dictionary is replaced by one holding the new entry.
    prefs.setString(keys::perDisplayContrast, "garbage");
    settings.saveContrast(9, "Z");
    EXPECT_EQ(settings.loadPerDisplayContrast(), (LevelMap{{"Z", 9}}));
}

// One unreadable value must not cost the other entries at the next write.
TEST_F(SettingsManagerTest, OneEntryWriteKeepsEntriesThatAReadRefuses) {
    struct Target {
        const QString* key;
        void (SettingsManager::*write)(qint64, const QString&);
        LevelMap (SettingsManager::*read)();
    };
    const Target targets[] = {
        {&keys::perDisplayBrightness, &SettingsManager::saveBrightness,
         &SettingsManager::loadPerDisplayBrightness},
        {&keys::perDisplayContrast, &SettingsManager::saveContrast, &SettingsManager::loadPerDisplayContrast},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.key->toStdString());
        const QVariantMap stored{
            {"A-B-1", qint64(10)}, {"A-B-2", qint64(20)}, {"bad", QStringLiteral("high")}};
        prefs.setDictionary(*t.key, stored);
        EXPECT_TRUE((settings.*t.read)().isEmpty());
        (settings.*t.write)(60, "A-B-3");
        QVariantMap expected = stored;
        expected.insert("A-B-3", qint64(60));
        EXPECT_EQ(prefs.stored().value(*t.key).toMap(), expected);
        // Still refused as a whole until the bad value is replaced.
        EXPECT_TRUE((settings.*t.read)().isEmpty());
        (settings.*t.write)(5, "bad");
        EXPECT_EQ((settings.*t.read)(), (LevelMap{{"A-B-1", 10}, {"A-B-2", 20}, {"A-B-3", 60}, {"bad", 5}}));
    }
    prefs.setDictionary(keys::displayCustomNames, {{"1", "Left"}, {"2", qint64(7)}});
    settings.saveCustomName(QStringLiteral("Right"), "3");
    EXPECT_EQ(prefs.stored().value(keys::displayCustomNames).toMap(),
              (QVariantMap{{"1", "Left"}, {"2", qint64(7)}, {"3", "Right"}}));
    settings.saveCustomName(std::nullopt, "1");
    EXPECT_EQ(prefs.stored().value(keys::displayCustomNames).toMap(),
              (QVariantMap{{"2", qint64(7)}, {"3", "Right"}}));
}

TEST_F(SettingsManagerTest, CustomNameSetReplaceAndRemove) {
    settings.saveCustomName(QStringLiteral("Left"), "1");
    settings.saveCustomName(QStringLiteral("Right"), "2");
    settings.saveCustomName(QStringLiteral("Centre"), "1");
    EXPECT_EQ(settings.loadDisplayCustomNames(), (QMap<QString, QString>{{"1", "Centre"}, {"2", "Right"}}));
    settings.saveCustomName(std::nullopt, "1");
    EXPECT_EQ(settings.loadDisplayCustomNames(), (QMap<QString, QString>{{"2", "Right"}}));
    // Removing a name that is not there rewrites the dictionary unchanged.
    const int writes = prefs.writes;
    settings.saveCustomName(std::nullopt, "9");
    EXPECT_EQ(prefs.writes, writes + 1);
    EXPECT_EQ(prefs.stored().value(keys::displayCustomNames).toMap(), (QVariantMap{{"2", "Right"}}));
}

TEST_F(SettingsManagerTest, ScheduleSaveLoadAndFallBacks) {
    NightShiftSchedule custom{NightShiftSchedule::ScheduleMode::custom, TimeRange{{20, 15}, {6, 45}}, 90,
                              false};
    settings.saveNightShiftSchedule(custom);
    EXPECT_EQ(prefs.stored().value(keys::nightShiftSchedule).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(settings.loadNightShiftSchedule(), custom);

    const QVariant unreadable[] = {
        QVariant(QByteArray(R"({"mode":"Evening","transitionDuration":30,"applyToAllDisplays":true})")),
        QVariant(QByteArray(R"({"mode":"Manual","applyToAllDisplays":true})")),
        QVariant(QByteArray("\x00\xff", 2)),
        QVariant(QString::fromUtf8(*json::encodeSchedule(custom))),  // right text, wrong kind
    };
    for (const auto& value : unreadable) {
        prefs.setValue(keys::nightShiftSchedule, value);
        EXPECT_EQ(settings.loadNightShiftSchedule(), NightShiftSchedule::defaultSchedule());
        EXPECT_EQ(prefs.stored().value(keys::nightShiftSchedule), value);  // loading changes nothing
    }
}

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
    broken.modifiedAt = std::nan("");
    settings.saveProfiles({profiles[0], broken});
    EXPECT_EQ(settings.loadProfiles(), profiles);

    prefs.setData(keys::profiles, "[{\"id\":1}]");
    EXPECT_TRUE(settings.loadProfiles().empty());
    prefs.setString(keys::profiles, "[]");
    EXPECT_TRUE(settings.loadProfiles().empty());
}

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
        prefs.setData(keys::profilesUnreadable, "older copy");
        if (c.stored) prefs.setValue(keys::profiles, *c.stored);
        const QVariantMap before = prefs.stored();

        testing::internal::CaptureStdout();
        const bool backedUp = settings.backUpUnreadableProfiles();
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(backedUp, c.unreadable);
        if (c.unreadable) {
            EXPECT_EQ(out, "Stored profiles could not be read; kept under profilesUnreadable\n");
            EXPECT_EQ(prefs.stored().value(keys::profilesUnreadable), *c.stored);
            EXPECT_EQ(prefs.stored().value(keys::profiles), *c.stored);
            EXPECT_EQ(prefs.stored().size(), before.size());
        } else {
            EXPECT_EQ(out, "");
            EXPECT_EQ(prefs.stored(), before);
        }
    }
}

TEST_F(SettingsManagerTest, HotkeysLoadCases) {
    struct Case {
        const char* name;
        QVariant stored;
        std::optional<HotkeyMap> expected;
    };
    const std::set<ModifierKey> none;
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
        EXPECT_EQ(prefs.stored().value(keys::hotkeys), c.stored);
    }
}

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
    EXPECT_EQ(prefs.synchronizations, 1);
    EXPECT_EQ(settings.defaults().integerValue(keys::quickDimPercentage), 20);
    EXPECT_TRUE(settings.defaults().boolValue(keys::restoreOnQuit));
    EXPECT_FALSE(settings.defaults().boolValue(keys::hasCompletedOnboarding));
    EXPECT_FALSE(settings.defaults().stringValue(keys::activeProfileId));
    EXPECT_TRUE(settings.loadPerDisplayBrightness().isEmpty());
    EXPECT_TRUE(settings.loadDisplayCustomNames().isEmpty());
    EXPECT_EQ(settings.loadNightShiftSchedule(), NightShiftSchedule::defaultSchedule());
    EXPECT_TRUE(settings.loadProfiles().empty());
    EXPECT_FALSE(settings.loadHotkeys());
    EXPECT_EQ(&SettingsManager::shared(), &settings);
}
