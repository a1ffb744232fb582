/*
 * Tests what FilePreferences does with a preferences.json it cannot take whole. Each case writes a
 * file into a temporary folder, then opens the store while capturing stdout. It checks that the
 * file is renamed to an ".unreadable-" copy with a timestamp, that one line is printed, that
 * defaults apply, and that a later write makes a new file. Other tests cover a second bad file,
 * files that cannot be moved, a missing file, and entries that cannot be read inside a readable
 * file.
 */
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "linux_prefs/PrefsTestSupport.h"
#include "platform/linux/FilePreferences.h"

using namespace dovra;

namespace {

// Eight digits, a dash, six digits, and an optional dash and number, so two copies with the same
// timestamp can both match.
const QRegularExpression kMovedName(QStringLiteral(R"(^preferences\.json\.unreadable-\d{8}-\d{6}(-\d+)?$)"));

class UnreadableFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    void TearDown() override {
        // Leave the temporary directory removable whatever a test did to it.
        ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
        // Each file goes back to 0600, covering a 0000 file left by a case that stopped before
        // restoring it.
        for (const QString& name : test::entriesOf(tmp.path()))
            ::chmod(QFile::encodeName(tmp.filePath(name)).constData(), 0600);
    }

    QString file() const { return tmp.filePath(QStringLiteral("preferences.json")); }

    // Opens the store and returns what it printed.
    std::string openCapturing(std::unique_ptr<FilePreferences>& prefs) {
        ::testing::internal::CaptureStdout();
        // The store reads the file, and may move it, while it is being built, so the capture must
        // span construction.
        prefs = std::make_unique<FilePreferences>(tmp.path());
        return ::testing::internal::GetCapturedStdout();
    }

    // Only names of the exact moved-aside form count, so a fresh preferences.json is never
    // counted.
    QStringList movedFiles() const { return test::entriesOf(tmp.path()).filter(kMovedName); }

    QTemporaryDir tmp;
};

// This valid content is cut short for the truncated case and, under mode 0000, shows that missing
// read permission alone gets a file moved.
const char kValidFile[] = R"({
    "quickDimPercentage": 35,
    "perDisplayBrightness": {"dict": {"A-B-1": 60, "A-B-2": 70}}
})";

struct BadFile {
    const char* name;
    QByteArray content;
    // The mode is applied with chmod after the write; 0000 marks the one case that root skips.
    int mode;
};

// Every case must be refused as a whole: no content or only blanks, a top level that is not
// exactly one JSON object, or a file that cannot be opened.
const BadFile kBadFiles[] = {
    {"empty", QByteArray(), 0600},
    {"whitespace only", QByteArray(" \n\t\n"), 0600},
    {"truncated", QByteArray(kValidFile).left(40), 0600},
    {"not JSON", QByteArray("quickDimPercentage=35\n"), 0600},
    {"array at top level", QByteArray(R"([{"quickDimPercentage": 35}])"), 0600},
    {"text at top level", QByteArray(R"("preferences")"), 0600},
    {"null at top level", QByteArray("null"), 0600},
    {"binary garbage",
     QByteArray("\x7f"
                "ELF\x02\x01\x00\xff\xfe\x00\x00{",
                12),
     0600},
    {"two objects", QByteArray(R"({"a": 1}{"b": 2})"), 0600},
    {"no read permission", QByteArray(kValidFile), 0000},
};

TEST_F(UnreadableFileTest, IsMovedAsideWithOneLineAndTheDefaultsApply) {
    for (const auto& c : kBadFiles) {
        SCOPED_TRACE(c.name);
        if (c.mode == 0 && test::runningAsRoot()) continue;  // root reads it anyway
        // The folder is cleared first, so movedFiles sees only the copy made for this case.
        for (const QString& name : test::entriesOf(tmp.path())) QFile::remove(tmp.filePath(name));
        test::writeAll(file(), c.content);
        ::chmod(QFile::encodeName(file()).constData(), mode_t(c.mode));

        std::unique_ptr<FilePreferences> prefs;
        const std::string out = openCapturing(prefs);
        const QStringList moved = movedFiles();
        // Exactly one copy must exist; on failure the whole listing is printed.
        ASSERT_EQ(moved.size(), 1) << test::entriesOf(tmp.path()).join(' ').toStdString();
        const QString movedPath = tmp.filePath(moved.first());

        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find(movedPath.toStdString()), std::string::npos) << out;
        EXPECT_FALSE(QFile::exists(file()));
        ::chmod(QFile::encodeName(movedPath).constData(), 0600);
        EXPECT_EQ(test::readAll(movedPath), c.content) << "original bytes kept";

        // Nothing was loaded, so integerValue returns the registered 20, not the 35 of the valid
        // content.
        prefs->registerDefaults({{QStringLiteral("quickDimPercentage"), QVariant(20)}});
        EXPECT_EQ(prefs->integerValue(QStringLiteral("quickDimPercentage")), 20);
        EXPECT_EQ(prefs->dictionaryValue(QStringLiteral("perDisplayBrightness")), std::nullopt);

        // A later write makes a fresh file and leaves the moved one alone.
        prefs->setInteger(QStringLiteral("quickDimPercentage"), 45);
        prefs->synchronize();
        // One synchronize with one change must give exactly one file write.
        EXPECT_EQ(prefs->fileWrites(), 1);
        EXPECT_EQ(test::readAll(movedPath), c.content);
        // A second store over the folder reads the new file, so it must be valid and hold 45.
        EXPECT_EQ(FilePreferences(tmp.path()).integerValue(QStringLiteral("quickDimPercentage")), 45);
    }
}

TEST_F(UnreadableFileTest, SecondUnreadableFileDoesNotReplaceTheFirst) {
    test::writeAll(file(), "first");
    std::unique_ptr<FilePreferences> prefs;
    openCapturing(prefs);
    test::writeAll(file(), "second");
    // The second open moves the second bad file while the first copy is still there, so both
    // copies must exist side by side.
    openCapturing(prefs);

    const QStringList moved = movedFiles();
    ASSERT_EQ(moved.size(), 2);
    QStringList contents;
    for (const QString& name : moved) contents << QString::fromUtf8(test::readAll(tmp.filePath(name)));
    // The contents are sorted before the check because the order of the two copy names is not
    // fixed.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(UnreadableFileTest, FileThatCannotBeMovedAsideIsNeverOverwritten) {
    if (test::runningAsRoot()) GTEST_SKIP() << "root writes into read-only directories";
    test::writeAll(file(), "not json");
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0500);

    std::unique_ptr<FilePreferences> prefs;
    const std::string out = openCapturing(prefs);
    // In a folder of mode 0500 the rename fails, yet the store still starts, prints one line and
    // holds no stored values.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_FALSE(prefs->storedValue(QStringLiteral("a")).isValid());

    // Even once the directory is writable again, this run keeps its hands off.
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
    prefs->setBool(QStringLiteral("a"), true);
    EXPECT_TRUE(prefs->boolValue(QStringLiteral("a")));
    // The value is kept in memory, but synchronize must not write over the file the store could
    // not move.
    prefs->synchronize();
    prefs.reset();
    // After the store is destroyed, the file on disk still holds its original bytes.
    EXPECT_EQ(test::readAll(file()), QByteArray("not json"));
}

// A folder so deep that no longer name fits beside preferences.json: the file
// there cannot be moved aside, not even by root.
QString folderTooDeepToMoveAside(const QString& root) {
    // PATH_MAX counts the closing null, so the longest usable path is one character shorter.
    constexpr qsizetype kLongestPath = PATH_MAX - 1;
    // preferences.json's path ends 17 characters after the folder's; a name
    // ".unreadable-<date>-<time>" longer than that leaves no room.
    constexpr qsizetype kFolderLength = kLongestPath - 17 - 8;
    // Adds 200-character folders while one more plus its slash fits, then one shorter folder to
    // make the path exactly kFolderLength long. With PATH_MAX at 4096 the target is 4070; from a
    // 20-character root, 20 steps reach 4040, and a last folder of 29 characters reaches 4070.
    QString dir = root;
    while (dir.size() + 201 <= kFolderLength) dir += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    if (dir.size() < kFolderLength)
        dir += QLatin1Char('/') + QString(kFolderLength - dir.size() - 1, QLatin1Char('e'));
    // EXPECT is used rather than ASSERT because GoogleTest's ASSERT cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(QDir().mkpath(dir));
    return dir;
}

TEST_F(UnreadableFileTest, AFileThatCannotBeMovedAsideIsReportedOnceNotAtEveryChange) {
    const QString dir = folderTooDeepToMoveAside(tmp.path());
    const QString path = dir + QStringLiteral("/preferences.json");
    test::writeAll(path, "not json");

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        FilePreferences prefs(dir);
        // Five changes, each synchronized: every write is refused, and the refusal must show once
        // on stdout and once on stderr, not once for each change.
        for (int level = 10; level <= 50; level += 10) {
            prefs.setInteger(QStringLiteral("quickDimPercentage"), level);
            prefs.synchronize();
        }
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("could not be moved aside"), std::string::npos) << out;
    size_t said = 0;
    // Counts every match of the phrase in stderr, starting each search one character past the last
    // match.
    for (size_t at = err.find("not replacing unreadable"); at != std::string::npos;
         at = err.find("not replacing unreadable", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << err;
    EXPECT_EQ(test::readAll(path), QByteArray("not json"));
}

TEST_F(UnreadableFileTest, MissingFileStartsEmptyQuietlyAndCreatesNothing) {
    std::unique_ptr<FilePreferences> prefs;
    // With no file, opening prints nothing and no value is stored.
    EXPECT_EQ(openCapturing(prefs), "");
    EXPECT_FALSE(prefs->storedValue(QStringLiteral("quickDimPercentage")).isValid());
    prefs.reset();
    // Closing a store that has no changes must leave the folder empty: no new preferences.json and
    // no copy.
    EXPECT_TRUE(test::entriesOf(tmp.path()).isEmpty());
}

// Entries this version cannot read, each beside readable ones.
const char kMixedFile[] = R"({
    "good": true,
    "count": 7,
    "unknownTag": {"colour": "red"},
    "twoTags": {"bytes": "a", "dict": {}},
    "badBase64": {"base64": "!!!"},
    "bytesNotText": {"bytes": 5},
    "badNested": {"dict": {"ok": 1, "bad": {"what": 1}}},
    "nullValue": null,
    "arrayValue": [1, 2],
    "badDouble": {"double": "large"},
    "name": {"bytes": "caf\u00e9"}
})";

// Seven top-level entries cannot be read. badNested is readable but for one member, so it is not
// counted. The line names the first three in file order and adds "4 more".
TEST_F(UnreadableFileTest, UnreadableEntriesAreSkippedAndKeptTheRestIsRead) {
    test::writeAll(file(), kMixedFile);
    std::unique_ptr<FilePreferences> prefs;
    // The file itself is fine: one line for all that is not.
    EXPECT_EQ(openCapturing(prefs),
              "Preferences file " + file().toStdString() +
                  ": 7 entries could not be read (\"unknownTag\", \"twoTags\", \"badBase64\" and 4 more); "
                  "they are not used and each stays in the file until Dovra stores a value of its own under "
                  "its key\n");
    EXPECT_TRUE(movedFiles().isEmpty());

    EXPECT_TRUE(prefs->boolValue(QStringLiteral("good")));
    EXPECT_EQ(prefs->integerValue(QStringLiteral("count")), 7);
    EXPECT_EQ(prefs->dataValue(QStringLiteral("name")), QByteArray("caf\xc3\xa9"));
    const char* skipped[] = {"unknownTag", "twoTags",    "badBase64", "bytesNotText",
                             "nullValue",  "arrayValue", "badDouble"};
    for (const char* key : skipped) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(prefs->storedValue(QString::fromLatin1(key)).isValid());
    }
    // In a dictionary, only the member is.
    EXPECT_TRUE(test::sameValue(prefs->storedValue(QStringLiteral("badNested")),
                                QVariantMap{{QStringLiteral("ok"), qint64(1)}}));
    // Only the member that cannot be read is reported, by name, under its dictionary's key.
    EXPECT_EQ(prefs->unreadableMembers(QStringLiteral("badNested")), QStringList{QStringLiteral("bad")});

    // Writing other keys keeps the skipped entries as they were; setting or
    // removing one of them replaces it.
    prefs->setInteger(QStringLiteral("count"), 8);
    // Setting a skipped key replaces it in the file, and removing one drops it.
    prefs->setInteger(QStringLiteral("unknownTag"), 3);
    prefs->removeValue(QStringLiteral("nullValue"));
    prefs->synchronize();
    const auto before = nlohmann::json::parse(kMixedFile);
    const auto after = nlohmann::json::parse(test::readAll(file()).toStdString());
    EXPECT_EQ(after["count"], 8);
    EXPECT_EQ(after["unknownTag"], 3);
    EXPECT_FALSE(after.contains("nullValue"));
    // The skipped entries that were not touched must be written back equal, as JSON, to what the
    // file held.
    for (const char* key : {"twoTags", "badBase64", "bytesNotText", "badNested", "arrayValue", "badDouble"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(after[key], before[key]);
    }

    // Removing the domain also drops the carried entries, so the file becomes an empty JSON
    // object.
    prefs->removeDomain();
    EXPECT_EQ(nlohmann::json::parse(test::readAll(file()).toStdString()), nlohmann::json::object());
}

}  // namespace
