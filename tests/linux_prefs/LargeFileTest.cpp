// Large files: what the store writes, the next start reads. A file it accepted
// is never rewritten beyond the size a start accepts, and a file of many keys
// it cannot read costs one line.

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>

#include "fakes/FakePlatform.h"
#include "linux_prefs/PrefsTestSupport.h"
#include "model/SettingsManager.h"
#include "platform/linux/FilePreferences.h"

using namespace dovra;
using Json = nlohmann::json;

namespace {

// "[0,0,...]" with `count` zeros.
std::string zeros(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += i ? ",0" : "0";
    return text + "]";
}

class LargeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString file() const { return tmp.filePath(QStringLiteral("preferences.json")); }
    QStringList movedFiles() const {
        return test::entriesOf(tmp.path()).filter(QStringLiteral(".unreadable-"));
    }

    // Starts over the file, stores one level and quits; then starts again.
    // What the second start reads, with what both printed.
    struct Restart {
        std::string printed;
        std::unique_ptr<FilePreferences> reopened;
    };
    Restart saveLevelAndRestart() {
        Restart result;
        ::testing::internal::CaptureStdout();
        {
            test::FakePlatform platform;
            platform.context().platform().preferences = std::make_unique<FilePreferences>(tmp.path());
            SettingsManager::shared().saveBrightness(40, QStringLiteral("A-B-1"));
        }
        result.reopened = std::make_unique<FilePreferences>(tmp.path());
        result.printed = ::testing::internal::GetCapturedStdout();
        return result;
    }

    QTemporaryDir tmp;
};

// The reproducers: a list of 600,000 numbers laid out one a line grew these
// 1.2 MB files to 9 MB, which the next start moved aside with everything else.
TEST_F(LargeFileTest, AFileOfLongListsSurvivesItsRewriteAndTheNextStart) {
    const struct {
        const char* name;
        std::string text;
        const char* key;
    } cases[] = {
        {"an unknown key", R"({"k": [)" + zeros(600'000) + "]}", "k"},
        {"the shortcuts", R"({"hotkeys": {"json": )" + zeros(600'000) + "}}", "hotkeys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : test::entriesOf(tmp.path())) QFile::remove(tmp.filePath(name));
        test::writeAll(file(), QByteArray::fromStdString(c.text));

        const Restart restart = saveLevelAndRestart();

        EXPECT_TRUE(movedFiles().isEmpty()) << restart.printed;
        const QByteArray rewritten = test::readAll(file());
        EXPECT_LE(rewritten.size(), qsizetype(c.text.size()) + 200) << "a list is written on one line";
        EXPECT_GT(rewritten.count('\n'), 4) << "the levels above it laid out";
        const Json held = Json::parse(rewritten.toStdString());
        EXPECT_EQ(held[c.key], Json::parse(c.text)[c.key]);
        EXPECT_EQ(held["perDisplayBrightness"], Json::parse(R"({"dict": {"A-B-1": 40}})"));
        EXPECT_EQ(restart.reopened->dictionaryValue(QStringLiteral("perDisplayBrightness")),
                  (QVariantMap{{QStringLiteral("A-B-1"), qint64(40)}}));
        EXPECT_TRUE(restart.reopened->hasEntry(QString::fromLatin1(c.key)));
    }
}

// 700,000 one-element lists: laid out one a line they would take some 9 MB,
// compact 2.8 MB.
TEST_F(LargeFileTest, AFileThatLaidOutWouldBeTooLargeIsWrittenCompact) {
    std::string lists = "[";
    for (int i = 0; i < 700'000; ++i) lists += i ? ",[0]" : "[0]";
    lists += "]";
    const std::string text = R"({"k": )" + lists + "}";
    test::writeAll(file(), QByteArray::fromStdString(text));

    const Restart restart = saveLevelAndRestart();

    EXPECT_TRUE(movedFiles().isEmpty()) << restart.printed;
    const QByteArray rewritten = test::readAll(file());
    EXPECT_LE(rewritten.size(), FilePreferences::kMaxFileBytes);
    EXPECT_EQ(rewritten.count('\n'), 1) << "compact, with the final line end";
    EXPECT_EQ(Json::parse(rewritten.toStdString())["k"], Json::parse(lists));
    EXPECT_TRUE(restart.reopened->dictionaryValue(QStringLiteral("perDisplayBrightness")));
}

// Too large even compact: the file on disk stays, the changes stay pending
// (no timed retry: waiting changes nothing), and one line says so.
TEST_F(LargeFileTest, AWriteTheNextStartWouldRefuseIsNotMade) {
    test::writeAll(file(), R"({"quickDimPercentage": 30})");
    FilePreferences prefs(tmp.path());
    ::testing::internal::CaptureStdout();
    prefs.setString(QStringLiteral("big"), QString(int(FilePreferences::kMaxFileBytes), QLatin1Char('x')));
    prefs.synchronize();
    prefs.setInteger(QStringLiteral("quickDimPercentage"), 35);
    prefs.synchronize();
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("Preferences were not saved to " + file().toStdString()), std::string::npos) << out;
    EXPECT_NE(out.find("more than the 8388608 a start reads"), std::string::npos) << out;
    EXPECT_EQ(test::readAll(file()), QByteArray(R"({"quickDimPercentage": 30})"));
    EXPECT_TRUE(prefs.hasUnsavedChanges());
    EXPECT_EQ(prefs.retryDelayMs(), 0);

    prefs.removeValue(QStringLiteral("big"));
    prefs.synchronize();
    EXPECT_FALSE(prefs.hasUnsavedChanges());
    EXPECT_EQ(FilePreferences(tmp.path()).integerValue(QStringLiteral("quickDimPercentage")), 35);
}

TEST_F(LargeFileTest, ManyEntriesThatCannotBeReadAreSaidInOneLine) {
    std::string text = "{";
    for (int i = 0; i < 100'000; ++i) text += (i ? ",\"u" : "\"u") + std::to_string(100'000 + i) + "\":[1]";
    text += R"(,"quickDimPercentage":30})";
    test::writeAll(file(), QByteArray::fromStdString(text));

    ::testing::internal::CaptureStdout();
    FilePreferences prefs(tmp.path());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Preferences file " + file().toStdString() +
                  ": 100000 entries could not be read (\"u100000\", \"u100001\", \"u100002\" and 99997 more); "
                  "they are not used and each stays in the file until Dovra stores a value of its own under "
                  "its key\n");
    EXPECT_EQ(prefs.integerValue(QStringLiteral("quickDimPercentage")), 30);
}

}  // namespace
