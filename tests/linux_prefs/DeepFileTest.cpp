// Files nested deeper than the store reads are unreadable files: moved aside
// at start, never walked recursively. Files within the limit are rewritten at
// a size bounded by what they hold, however deep they are.

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>

#include "automation/ProfileManager.h"
#include "core/JsonDocument.h"
#include "fakes/FakePlatform.h"
#include "linux_prefs/PrefsTestSupport.h"
#include "model/SettingsManager.h"
#include "platform/linux/FilePreferences.h"

using namespace dovra;

namespace {

// How much larger than the compact form of its content the file may be: one
// line of indentation per member of the top levels, nothing below.
constexpr size_t kGrowthFactor = 8;
// Fixed bytes allowed on top of the factor, so that a file whose compact form is only a few bytes
// still has room for its indentation.
constexpr size_t kGrowthAllowance = 64;

// nestedArrays(3) is "[[[]]]", three levels with nothing inside, and nestedArrays(0) is empty.
std::string nestedArrays(int depth) {
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// {"dict":{"a":{"dict":{"a":...{"dict":{}}}}}}: `count` dictionaries, each the
// only member of the one around it; each takes two levels of the file.
std::string nestedDictionaries(int count) {
    // count 1 gives {"dict":{}}. count 2 gives {"dict":{"a":{"dict":{}}}}, one wrapper for each
    // dictionary beyond the first.
    std::string open, close;
    for (int i = 1; i < count; ++i) {
        open += R"({"dict":{"a":)";
        close += "}}";
    }
    return open + R"({"dict":{}})" + close;
}

// The in-memory counterpart of nestedDictionaries: nestedMap(1) is an empty map, and nestedMap(2)
// is {"a": {}}.
QVariant nestedMap(int count) {
    QVariant value = QVariantMap{};
    for (int i = 1; i < count; ++i) value = QVariantMap{{QStringLiteral("a"), value}};
    return value;
}

class DeepFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString file() const { return tmp.filePath(QStringLiteral("preferences.json")); }
    // Files the store has moved aside are recognised by ".unreadable-" in their names.
    // preferences.json and other files are not counted.
    QStringList movedFiles() const {
        return test::entriesOf(tmp.path()).filter(QRegularExpression(QStringLiteral("\\.unreadable-")));
    }
    // Emptying the directory between loop cases keeps the earlier case's moved-aside file from
    // breaking the count of exactly one.
    void clear() {
        for (const QString& name : test::entriesOf(tmp.path())) QFile::remove(tmp.filePath(name));
    }

    QTemporaryDir tmp;
};

// For each deep document, opening the store prints exactly one line naming the depth limit. The
// file is moved aside byte for byte, and no preferences.json is left.
TEST_F(DeepFileTest, FileNestedTooDeeplyIsMovedAsideWithOneLine) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"40,000 nested arrays under profiles", R"({"profiles":)" + nestedArrays(40'000) + "}"},
        {"50,000 nested arrays at the top", nestedArrays(50'000)},
        {"18,000 nested typed dictionaries",
         R"({"perDisplayBrightness":)" + nestedDictionaries(18'000) + "}"},
        {"one level past the limit", R"({"a":)" + nestedArrays(kMaxJsonDepth) + "}"},
        {"deep bytes of JSON", R"({"nightShiftSchedule":{"json":)" + nestedArrays(kMaxJsonDepth - 1) + "}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        test::writeAll(file(), QByteArray::fromStdString(c.text));

        // A fresh FakePlatform per case, so each store is installed into an unused context.
        test::FakePlatform platform;
        ::testing::internal::CaptureStdout();
        // The depth check happens when the store is opened. Capture therefore wraps only this
        // assignment, and the single line must come from here.
        platform.context().platform().preferences = std::make_unique<FilePreferences>(tmp.path());
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find("nested deeper than 64 levels"), std::string::npos) << out;
        ASSERT_EQ(movedFiles().size(), 1);
        // The moved file keeps the size of the text written, so the deep document was moved as it
        // was, not parsed and written again.
        EXPECT_EQ(test::readAll(tmp.filePath(movedFiles().first())).size(), qsizetype(c.text.size()));
        EXPECT_FALSE(QFile::exists(file()));

        // The defaults hold: the built-in profiles, and the copy of nothing.
        ::testing::internal::CaptureStdout();
        // Reading profiles after the move must print nothing, so the moved file is reported only
        // once, at opening.
        EXPECT_EQ(ProfileManager::shared().profiles().size(), 3u);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

// With the outer object, {"a": nestedArrays(kMaxJsonDepth - 1)} reaches exactly kMaxJsonDepth
// levels, so it must load. Changing "b" forces a rewrite, and "a" must survive it as the same deep
// array.
TEST_F(DeepFileTest, FileAtTheLimitIsReadAndKeptAsItWas) {
    const std::string entry = nestedArrays(kMaxJsonDepth - 1);
    test::writeAll(file(), QByteArray::fromStdString(R"({"a":)" + entry + R"(,"b":true})"));
    FilePreferences prefs(tmp.path());
    EXPECT_TRUE(movedFiles().isEmpty());
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("b")));
    prefs.setBool(QStringLiteral("b"), false);
    prefs.synchronize();
    // Comparing parsed JSON instead of bytes lets the rewrite change whitespace while keeping the
    // nesting exact.
    EXPECT_EQ(nlohmann::json::parse(test::readAll(file()).toStdString())["a"], nlohmann::json::parse(entry));
}

// Each map takes two levels in the file, plus one for the top object. So 31 maps need 63 levels
// and 32 need 65, on either side of the 64 levels the moved-aside message names. setValue refuses
// the deeper one, and storedValue reads it as invalid.
TEST_F(DeepFileTest, DictionaryIsTakenOnlyAsDeepAsTheFileReadsBack) {
    {
        FilePreferences prefs(tmp.path());
        prefs.setValue(QStringLiteral("fits"), nestedMap(31));
        prefs.setValue(QStringLiteral("tooDeep"), nestedMap(32));
        EXPECT_TRUE(prefs.storedValue(QStringLiteral("fits")).isValid());
        EXPECT_FALSE(prefs.storedValue(QStringLiteral("tooDeep")).isValid());
    }
    // Reopening shows that what was accepted also loads back without being moved aside.
    FilePreferences reopened(tmp.path());
    EXPECT_TRUE(movedFiles().isEmpty());
    EXPECT_TRUE(test::sameValue(reopened.storedValue(QStringLiteral("fits")), nestedMap(31)));
}

// Deep data within the limit: the issue's 89-byte file at depth 42 grew
// many times over at its first rewrite, and a deep profile list doubled by its
// copy under "profilesUnreadable" grew to hundreds of megabytes.
TEST_F(DeepFileTest, RewriteStaysWithinAFewTimesWhatTheFileHolds) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"89 bytes at depth 42", R"({"p":)" + nestedArrays(41) + "}\n"},
        {"deep profiles", R"({"profiles":)" + nestedArrays(62) + "}"},
        {"deep profiles as bytes of JSON", R"({"profiles":{"json":)" + nestedArrays(61) + "}}"},
        {"wide and deep", R"({"a":[[[0)" +
                              [] {
                                  // 2000 repetitions of ",0", making "a" one wide array three
                                  // levels down.
                                  std::string s;
                                  for (int i = 0; i < 2000; ++i) s += ",0";
                                  return s;
                              }() +
                              "]]]," + R"("b":[)" +
                              [] {
                                  // 500 arrays of 20 levels each, comma-separated (the first has
                                  // no comma): wide at the top of "b" and deep below it.
                                  std::string s;
                                  for (int i = 0; i < 500; ++i) s += (i ? "," : "") + nestedArrays(20);
                                  return s;
                              }() +
                              "]}"},
        {"31 nested dictionaries", R"({"d":)" + nestedDictionaries(31) + "}"},
    };
    // For each case the file is written and loaded through the full platform. One unrelated
    // setting then forces a rewrite, which is measured.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        test::writeAll(file(), QByteArray::fromStdString(c.text));
        {
            // The block scope destroys the platform and its store before the file is read back
            // below.
            test::FakePlatform platform;
            platform.context().platform().preferences = std::make_unique<FilePreferences>(tmp.path());
            ::testing::internal::CaptureStdout();
            // Called only for its side effects, such as reading the profiles. What it prints is
            // captured and dropped.
            ProfileManager::shared();
            ::testing::internal::GetCapturedStdout();
            // Setting an unrelated key and synchronizing rewrites the whole file, including
            // everything loaded from the deep input.
            SettingsManager::shared().defaults().setBool(QStringLiteral("x"), true);
            SettingsManager::shared().defaults().synchronize();
        }
        EXPECT_TRUE(movedFiles().isEmpty());
        const QByteArray rewritten = test::readAll(file());
        // held is the length of the rewritten content as compact JSON, so the first bound measures
        // layout overhead against what the file now holds.
        const size_t held = nlohmann::json::parse(rewritten.toStdString()).dump().size();
        EXPECT_LE(size_t(rewritten.size()), kGrowthFactor * held + kGrowthAllowance)
            << "held " << held << " bytes";
        // The second bound compares against the input: the factor applied to twice its size, plus
        // the allowance and 2000 bytes. As the message says, this covers the input, a copy of it,
        // and the built-in profiles.
        EXPECT_LE(size_t(rewritten.size()), kGrowthFactor * 2 * c.text.size() + kGrowthAllowance + 2000)
            << "the input and its copy, with the built-in profiles";
    }
}

}  // namespace
