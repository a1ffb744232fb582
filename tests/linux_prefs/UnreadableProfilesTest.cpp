// The start-up path of the profile list over the real preferences file: what
// the file holds under "profiles" must survive under "profilesUnreadable" when
// it cannot be read, whatever form it has in the file.

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>

#include "automation/ProfileManager.h"
#include "fakes/FakePlatform.h"
#include "linux_prefs/PrefsTestSupport.h"
#include "model/JsonCodec.h"
#include "model/SettingsManager.h"
#include "platform/linux/FilePreferences.h"

using namespace dovra;

namespace {

const char kBackedUpLine[] = "Stored profiles could not be read; kept under profilesUnreadable\n";

// A profile as another version might have written it, readable but for the noted part.
const char kProfile[] = R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"Desk","displaySettings":[],)"
                        R"("quickDimEnabled":false,"triggers":[],"createdAt":10.5,"modifiedAt":20.5})";

std::string profileWithTrigger(const char* type) {
    std::string p = kProfile;
    const std::string trigger =
        std::string(R"([{"id":"1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","type":")") + type + R"("}])";
    p.replace(p.find("[]", p.find("triggers")), 2, trigger);
    return p;
}

class UnreadableProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString file() const { return tmp.filePath(QStringLiteral("preferences.json")); }

    // One start: the store over the file, then the profile manager's load.
    // Returns what was printed; the file is written before it returns.
    std::string start() {
        test::FakePlatform platform;
        auto prefs = std::make_unique<FilePreferences>(tmp.path());
        FilePreferences& file = *prefs;
        platform.context().platform().preferences = std::move(prefs);
        ::testing::internal::CaptureStdout();
        ProfileManager::shared();
        const std::string out = ::testing::internal::GetCapturedStdout();
        file.synchronize();
        profiles = ProfileManager::shared().profiles();
        return out;
    }

    nlohmann::json stored() const { return nlohmann::json::parse(test::readAll(file()).toStdString()); }

    QTemporaryDir tmp;
    std::vector<Profile> profiles;
};

TEST_F(UnreadableProfilesTest, WhatTheFileHoldsIsKeptUnderProfilesUnreadable) {
    const struct {
        const char* name;
        std::string entry;  // the JSON of "profiles" in the file
    } cases[] = {
        {"a number", "7"},
        {"a Boolean", "true"},
        {"a text", R"("[]")"},
        {"a dictionary", R"({"dict":{"Desk":1}})"},
        {"bare array of profiles", std::string("[") + kProfile + "]"},
        {"bare profile object", kProfile},
        {"bare object with an unknown tag", R"({"list":[]})"},
        {"truncated bytes", R"({"bytes":"[{\"id\":\"0F1E2D3C-4B5A"})"},
        {"bytes that are not UTF-8", R"({"base64":"AP8A"})"},
        {"profile with an unknown trigger type", "{\"json\":[" + profileWithTrigger("Weather") + "]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : test::entriesOf(tmp.path())) QFile::remove(tmp.filePath(name));
        const std::string text = R"({"quickDimPercentage": 35, "profiles": )" + c.entry + "}";
        test::writeAll(file(), QByteArray::fromStdString(text));
        const nlohmann::json entry = nlohmann::json::parse(c.entry);

        EXPECT_EQ(start(), kBackedUpLine);
        const nlohmann::json after = stored();
        EXPECT_EQ(after["profilesUnreadable"], entry);
        EXPECT_EQ(after["quickDimPercentage"], 35);
        ASSERT_EQ(profiles.size(), 3u) << "the built-in profiles replace the list";
        EXPECT_EQ(profiles[0].name, QStringLiteral("Work"));
        EXPECT_TRUE(after["profiles"].contains("json"));

        // The next start reads the new list and leaves the copy alone.
        EXPECT_EQ(start(), "");
        EXPECT_EQ(stored()["profilesUnreadable"], entry);
        EXPECT_EQ(profiles.size(), 3u);
        EXPECT_TRUE(test::entriesOf(tmp.path()).filter(QStringLiteral("unreadable")).isEmpty());
    }
}

TEST_F(UnreadableProfilesTest, ReadableListIsNotCopied) {
    const std::string text =
        std::string(R"({"profiles": {"json":[)") + profileWithTrigger("Time of Day") + "]}}";
    test::writeAll(file(), QByteArray::fromStdString(text));
    EXPECT_EQ(start(), "");
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, QStringLiteral("Desk"));
    EXPECT_FALSE(stored().contains("profilesUnreadable"));
}

}  // namespace
