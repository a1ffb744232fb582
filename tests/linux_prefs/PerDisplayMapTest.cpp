// The per-display maps over the real preferences file: an entry that cannot be
// read, in the file's own terms (null, an unknown tag) or in the map's (a
// text where a level belongs), costs neither the other entries nor itself.

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include "fakes/FakePlatform.h"
#include "linux_prefs/PrefsTestSupport.h"
#include "model/SettingsManager.h"
#include "platform/linux/FilePreferences.h"

using namespace dovra;
using Json = nlohmann::json;

namespace {

class PerDisplayMapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString file() const { return tmp.filePath(QStringLiteral("preferences.json")); }
    Json fileJson() const { return Json::parse(test::readAll(file()).toStdString()); }

    QTemporaryDir tmp;
};

// The table of shapes: "A" valid, "B" in each shape, then one write of "C".
TEST_F(PerDisplayMapTest, OneWriteLeavesEveryOtherEntryAsTheFileHeldIt) {
    struct Shape {
        const char* name;
        const char* level;  // "B" in a level map; nothing: as valid as "A"
        const char* text;   // "B" in the names
        bool readable;
    };
    const Shape shapes[] = {
        {"valid", nullptr, nullptr, true},
        {"null", "null", "null", false},
        {"unknown tag", R"({"colour":"red"})", R"({"colour":"red"})", false},
        {"double that is not one", R"({"double":"abc"})", R"({"double":"abc"})", false},
        {"wrong kind", R"("high")", "60", false},
        {"fraction", "60.5", "60.5", false},
    };
    struct Map {
        const QString* key;
        Json valid;  // "A"
        std::function<QStringList(SettingsManager&)> read;  // the keys read
        std::function<void(SettingsManager&)> write;
        Json written;  // "C"
    };
    const Map maps[] = {
        {&keys::perDisplayBrightness, 60, [](SettingsManager& s) { return s.loadPerDisplayBrightness().keys(); },
         [](SettingsManager& s) { s.saveBrightness(30, "C"); }, 30},
        {&keys::perDisplayContrast, 60, [](SettingsManager& s) { return s.loadPerDisplayContrast().keys(); },
         [](SettingsManager& s) { s.saveContrast(30, "C"); }, 30},
        {&keys::perDisplayTemperature, 4000,
         [](SettingsManager& s) { return s.loadPerDisplayTemperature().keys(); },
         [](SettingsManager& s) {
             LevelMap map = s.loadPerDisplayTemperature();
             map.insert("C", 3000);
             s.savePerDisplayTemperature(map);
         },
         3000},
        {&keys::brightnessBeforeQuickDim, 60,
         [](SettingsManager& s) { return s.loadBrightnessBeforeQuickDim().keys(); },
         [](SettingsManager& s) {
             LevelMap map = s.loadBrightnessBeforeQuickDim();
             map.insert("C", 30);
             s.saveBrightnessBeforeQuickDim(map);
         },
         30},
        {&keys::displayCustomNames, "Left", [](SettingsManager& s) { return s.loadDisplayCustomNames().keys(); },
         [](SettingsManager& s) { s.saveCustomName(QStringLiteral("Desk"), "C"); }, "Desk"},
    };
    for (const auto& m : maps) {
        for (const auto& shape : shapes) {
            const std::string key = m.key->toStdString();
            SCOPED_TRACE(key + ": " + shape.name);
            const bool names = *m.key == keys::displayCustomNames;
            const Json b = shape.readable ? m.valid : Json::parse(names ? shape.text : shape.level);
            Json root;
            root[key]["dict"] = {{"A", m.valid}, {"B", b}};
            test::writeAll(file(), QByteArray::fromStdString(root.dump()));

            test::FakePlatform platform;
            platform.context().platform().preferences = std::make_unique<FilePreferences>(tmp.path());
            SettingsManager& settings = SettingsManager::shared();
            ::testing::internal::CaptureStdout();
            const QStringList read = m.read(settings);
            m.write(settings);
            settings.defaults().synchronize();
            const std::string out = ::testing::internal::GetCapturedStdout();

            EXPECT_EQ(read, shape.readable ? (QStringList{"A", "B"}) : QStringList{"A"});
            EXPECT_EQ(out, shape.readable ? ""
                                          : key + ": 1 entry could not be read (\"B\"); it is kept in the file "
                                                  "and not used\n");
            EXPECT_EQ(fileJson()[key]["dict"], (Json{{"A", m.valid}, {"B", b}, {"C", m.written}}));
        }
    }
}

// A member of a stored dictionary that cannot be read is kept until the
// dictionary sets it or stops being one; one that can be read and is left
// out of a new dictionary is removed.
TEST_F(PerDisplayMapTest, MembersThatCannotBeReadAreCarriedUntilReplaced) {
    test::writeAll(file(), R"({"d": {"dict": {"a": 1, "b": null, "c": {"base64": "!!"}, "e": 2}}})");
    FilePreferences prefs(tmp.path());
    EXPECT_TRUE(test::sameValue(prefs.storedValue("d"), QVariantMap{{"a", qint64(1)}, {"e", qint64(2)}}));
    EXPECT_EQ(prefs.unreadableMembers("d"), (QStringList{"b", "c"}));

    prefs.setDictionary("d", {{"a", qint64(5)}});
    prefs.synchronize();
    EXPECT_EQ(fileJson()["d"], Json::parse(R"({"dict": {"a": 5, "b": null, "c": {"base64": "!!"}}})"));
    {
        FilePreferences reopened(tmp.path());
        EXPECT_EQ(reopened.unreadableMembers("d"), (QStringList{"b", "c"}));
    }

    prefs.setDictionary("d", {{"a", qint64(5)}, {"b", qint64(7)}});
    EXPECT_EQ(prefs.unreadableMembers("d"), QStringList{"c"});
    prefs.synchronize();
    EXPECT_EQ(fileJson()["d"], Json::parse(R"({"dict": {"a": 5, "b": 7, "c": {"base64": "!!"}}})"));

    prefs.setInteger("d", 3);
    EXPECT_TRUE(prefs.unreadableMembers("d").isEmpty());
    prefs.synchronize();
    EXPECT_EQ(fileJson()["d"], 3);
}

}  // namespace
