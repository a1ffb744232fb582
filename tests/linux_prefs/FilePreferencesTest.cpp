/*
 * Exercises FilePreferences, a preferences store kept as preferences.json in a directory. The
 * fixture's open() builds a store on the temporary directory with a chosen write delay. Tests set
 * values, then read them back from the same object and from a second store opened on the same
 * directory, which sees only what reached the file. They cover which value kinds survive and how
 * the JSON tags them, directory and file modes, and writes batched through synchronize(), a delay
 * timer and the destructor. Removals, failed writes with doubling retry delays, and the default
 * directory taken from XDG_CONFIG_HOME are covered too.
 */
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "linux_prefs/PrefsTestSupport.h"
#include "platform/linux/FilePreferences.h"
#include "support/EventLoop.h"

using namespace dovra;
using test::sameValue;

namespace {

// The explicit length keeps embedded NUL bytes; building a QByteArray from a bare const char*
// would stop at the first one.
QByteArray bytes(const char* data, int size) { return QByteArray(data, size); }

class FilePreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString dir() const { return tmp.path(); }
    QString file() const { return tmp.filePath(QStringLiteral("preferences.json")); }
    // Each call builds a new, independent store on the same directory. A second store opened while
    // the first lives sees only what the first has already written to the file.
    std::unique_ptr<FilePreferences> open(int delayMs = FilePreferences::kDefaultWriteDelayMs) {
        return std::make_unique<FilePreferences>(dir(), delayMs);
    }

    QTemporaryDir tmp;
};

struct RoundTripCase {
    const char* key;
    QVariant value;
};

// One dictionary mixing integer, bool, binary data, JSON text as data, and an inner map holding an
// empty map, so nested values must keep their kinds too.
const QVariantMap kNested{
    {QStringLiteral("level"), QVariant(qint64(60))},
    {QStringLiteral("on"), QVariant(true)},
    {QStringLiteral("blob"), QVariant(bytes("\x00\xff\x10", 3))},
    {QStringLiteral("schedule"), QVariant(QByteArray(R"({"mode":"custom","start":{"hour":22}})"))},
    {QStringLiteral("inner"), QVariant(QVariantMap{{QStringLiteral("name"), QVariant(QStringLiteral("Desk"))},
                                                   {QStringLiteral("empty"), QVariant(QVariantMap{})}})},
};

// Every kind, with the values that break naive encodings.
const RoundTripCase kRoundTrip[] = {
    {"boolTrue", QVariant(true)},
    {"boolFalse", QVariant(false)},
    {"integerZero", QVariant(qint64(0))},
    {"integerOne", QVariant(qint64(1))},
    {"integerNegative", QVariant(qint64(-42))},
    {"integerMax", QVariant(std::numeric_limits<qint64>::max())},
    {"integerMin", QVariant(std::numeric_limits<qint64>::min())},
    {"unsignedBeyondInteger", QVariant(qulonglong(std::numeric_limits<quint64>::max()))},
    {"double", QVariant(1.5)},
    {"doubleIntegral", QVariant(2.0)},
    {"doubleTiny", QVariant(0.1)},
    {"doubleNaN", QVariant(std::numeric_limits<double>::quiet_NaN())},
    {"doubleInfinite", QVariant(-std::numeric_limits<double>::infinity())},
    {"textEmpty", QVariant(QString(""))},
    {"textOne", QVariant(QStringLiteral("1"))},
    {"textTrue", QVariant(QStringLiteral("true"))},
    {"textUnicode", QVariant(QString::fromUtf8("\xc3\x89"
                                               "cran \xe2\x80\x93 \xf0\x9f\x8c\x99"))},
    {"textEscapes", QVariant(QStringLiteral("a\"b\n\\c\t{\"dict\":1}"))},
    {"textLooksTagged", QVariant(QStringLiteral(R"({"bytes":"x"})"))},
    {"bytesEmpty", QVariant(QByteArray(""))},
    {"bytesJsonObject", QVariant(QByteArray(R"({"mode":"sunsetToSunrise","transition":30})"))},
    {"bytesJsonArray", QVariant(QByteArray(R"(["brightnessUp",{"keyCode":122,"modifiers":["command"]}])"))},
    {"bytesJsonScalar", QVariant(QByteArray("true"))},
    {"bytesJsonFloat", QVariant(QByteArray(R"({"x":0.1,"y":1e300})"))},
    {"bytesJsonSpaced", QVariant(QByteArray("{ \"a\": 1 }\n"))},
    {"bytesJsonEscaped", QVariant(QByteArray(R"({"a":"\u00e9"})"))},
    {"bytesJsonDuplicateKeys", QVariant(QByteArray(R"({"a":1,"a":2})"))},
    {"bytesText", QVariant(QByteArray("plain words"))},
    {"bytesBinary", QVariant(bytes("\x00\xff\xfe\x01\x80", 5))},
    {"bytesNulInsideUtf8", QVariant(bytes("a\0b", 3))},
    {"bytesInvalidUtf8", QVariant(QByteArray("\xc3\x28"))},
    {"dictEmpty", QVariant(QVariantMap{})},
    {"dictNested", QVariant(kNested)},
};

// Values must match while still in memory and again after synchronize() and a reopen. The
// doubleNaN entry can only match through sameValue's own comparison, since NaN never equals itself
// as a double.
TEST_F(FilePreferencesTest, EveryKindReadsBackTheSameInMemoryAndAfterReopening) {
    {
        auto prefs = open();
        for (const auto& c : kRoundTrip) prefs->setValue(QString::fromLatin1(c.key), c.value);
        for (const auto& c : kRoundTrip) {
            SCOPED_TRACE(c.key);
            EXPECT_TRUE(sameValue(prefs->storedValue(QString::fromLatin1(c.key)), c.value));
        }
        // Writing before the block ends means the reopen below reads a finished file.
        prefs->synchronize();
    }
    auto reopened = open();
    for (const auto& c : kRoundTrip) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(sameValue(reopened->storedValue(QString::fromLatin1(c.key)), c.value));
    }
}

// setValue widens narrower kinds at once: int and uint become qint64, a qulonglong that fits
// becomes qint64, float becomes double, and a QVariantHash becomes a QVariantMap with widened
// values. In kRoundTrip, a qulonglong beyond qint64's range keeps its own kind.
TEST_F(FilePreferencesTest, SmallerKindsAreStoredAsTheyWillReadBack) {
    const struct {
        const char* key;
        QVariant given;
        QVariant stored;
    } cases[] = {
        {"int", QVariant(5), QVariant(qint64(5))},
        {"uint", QVariant(5u), QVariant(qint64(5))},
        {"smallUnsigned", QVariant(qulonglong(7)), QVariant(qint64(7))},
        {"float", QVariant(0.5f), QVariant(0.5)},
        {"hash", QVariant(QVariantHash{{QStringLiteral("a"), QVariant(3)}}),
         QVariant(QVariantMap{{QStringLiteral("a"), QVariant(qint64(3))}})},
    };
    // This store stays open after synchronize(), so both checks below compare the in-memory value
    // with the one a reopen reads from the file.
    auto prefs = open();
    for (const auto& c : cases) prefs->setValue(QString::fromLatin1(c.key), c.given);
    prefs->synchronize();
    auto reopened = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(sameValue(prefs->storedValue(QString::fromLatin1(c.key)), c.stored));
        EXPECT_TRUE(sameValue(reopened->storedValue(QString::fromLatin1(c.key)), c.stored));
    }
}

// Typed reads do not convert between kinds. An integer, a bool or data read as a string gives
// std::nullopt, and the text "1" is not data.
TEST_F(FilePreferencesTest, KindsStayApartInTypedReadsAfterReopening) {
    {
        // There is no synchronize() in this block, so only the destructor can write these values
        // for the reopen below.
        auto prefs = open();
        prefs->setInteger(QStringLiteral("i"), 1);
        prefs->setBool(QStringLiteral("b"), true);
        prefs->setString(QStringLiteral("t"), QStringLiteral("1"));
        prefs->setString(QStringLiteral("empty"), QString());
        prefs->setData(QStringLiteral("d"), QByteArray("1"));
    }
    auto prefs = open();
    // The integer 1 is not offered as the string "1".
    EXPECT_EQ(prefs->stringValue(QStringLiteral("i")), std::nullopt);
    EXPECT_EQ(prefs->stringValue(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(prefs->stringValue(QStringLiteral("t")), QStringLiteral("1"));
    EXPECT_EQ(prefs->dataValue(QStringLiteral("t")), std::nullopt);
    EXPECT_EQ(prefs->stringValue(QStringLiteral("d")), std::nullopt);
    EXPECT_EQ(prefs->dataValue(QStringLiteral("d")), QByteArray("1"));
    // After a reopen, integers come back as qint64 (LongLong), not int.
    EXPECT_EQ(prefs->storedValue(QStringLiteral("i")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(prefs->storedValue(QStringLiteral("b")).typeId(), QMetaType::Bool);
    // Empty text is a value; a key never set is none.
    EXPECT_EQ(prefs->stringValue(QStringLiteral("empty")), QString());
    EXPECT_EQ(prefs->stringValue(QStringLiteral("absent")), std::nullopt);
    EXPECT_FALSE(prefs->storedValue(QStringLiteral("absent")).isValid());
}

// Shows the encoding in the file: scalars stay plain JSON, and dictionaries sit under "dict". Data
// that parses as JSON sits under "json", and other data sits under "base64".
TEST_F(FilePreferencesTest, FileIsReadableJsonWithBytesOfJsonTextInline) {
    auto prefs = open();
    prefs->setData(QStringLiteral("nightShiftSchedule"), QByteArray(R"({"mode":"sunsetToSunrise"})"));
    prefs->setData(QStringLiteral("blob"), bytes("\x00\xff", 2));
    prefs->setInteger(QStringLiteral("quickDimPercentage"), 20);
    prefs->setBool(QStringLiteral("restoreOnQuit"), true);
    prefs->setString(QStringLiteral("activeProfileId"), QStringLiteral("1"));
    prefs->setDictionary(QStringLiteral("perDisplayBrightness"), {{QStringLiteral("A-B-1"), QVariant(60)}});
    prefs->synchronize();

    const auto root = nlohmann::json::parse(test::readAll(file()).toStdString());
    // The schedule's bytes are valid JSON, so they appear as a nested object a person can read,
    // not as an encoded string.
    EXPECT_EQ(root["nightShiftSchedule"], nlohmann::json::parse(R"({"json":{"mode":"sunsetToSunrise"}})"));
    EXPECT_EQ(root["blob"], nlohmann::json::parse(R"({"base64":"AP8="})"));
    EXPECT_EQ(root["quickDimPercentage"], 20);
    EXPECT_EQ(root["restoreOnQuit"], true);
    EXPECT_EQ(root["activeProfileId"], "1");
    EXPECT_EQ(root["perDisplayBrightness"], nlohmann::json::parse(R"({"dict":{"A-B-1":60}})"));
    EXPECT_EQ(test::readAll(file()).count('\n') > 1, true) << "one entry a line, for people who read it";
}

// The store creates missing parent directories with mode 0700 and the file with mode 0600. It
// writes through a temporary file that must be gone afterwards.
TEST_F(FilePreferencesTest, DirectoryIsPrivateAndFileReplacedWithOwnerOnlyMode) {
    const QString nested = dir() + QStringLiteral("/config/dovra");
    {
        // The path lies two levels below the temporary directory, so the store must create both
        // levels.
        FilePreferences prefs(nested);
        prefs.setBool(QStringLiteral("x"), true);
        prefs.synchronize();
        EXPECT_EQ(test::modeOf(nested), 0700);
        EXPECT_EQ(test::modeOf(prefs.filePath()), 0600);
        EXPECT_EQ(test::entriesOf(nested), QStringList{QStringLiteral("preferences.json")})
            << "no temporary left";
    }
    // A file someone made world-readable is replaced by a private one.
    test::writeAll(file(), R"({"x": true})");
    ::chmod(QFile::encodeName(file()).constData(), 0644);
    // The file given 0644 above must come back as 0600 after the store rewrites it.
    auto prefs = open();
    prefs->setBool(QStringLiteral("x"), false);
    prefs->synchronize();
    EXPECT_EQ(test::modeOf(file()), 0600);
}

// setInteger changes only memory. fileWrites() stays 0 through 200 sets and rises by one for each
// synchronize() that has something to write.
TEST_F(FilePreferencesTest, ManyWritesStayInMemoryUntilSynchronizeWritesOnce) {
    auto prefs = open();
    for (int i = 0; i < 200; ++i) prefs->setInteger(QStringLiteral("level"), i);
    EXPECT_EQ(prefs->fileWrites(), 0);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(prefs->integerValue(QStringLiteral("level")), 199);

    prefs->synchronize();
    EXPECT_EQ(prefs->fileWrites(), 1);
    // A separate store opened on the directory sees 199, so the single write carried the last
    // value.
    EXPECT_EQ(open()->integerValue(QStringLiteral("level")), 199);
    prefs->synchronize();
    EXPECT_EQ(prefs->fileWrites(), 1) << "nothing new to write";

    // The same value again is no change; a value of another kind is.
    prefs->setInteger(QStringLiteral("level"), 199);
    EXPECT_FALSE(prefs->hasUnsavedChanges());
    // Moving through a bool and ending on a different integer leaves a pending change, and the
    // file ends up holding the integer as LongLong.
    prefs->setBool(QStringLiteral("level"), true);
    prefs->setInteger(QStringLiteral("level"), 1);
    EXPECT_TRUE(prefs->hasUnsavedChanges());
    prefs->synchronize();
    EXPECT_EQ(prefs->fileWrites(), 2);
    EXPECT_EQ(open()->storedValue(QStringLiteral("level")).typeId(), QMetaType::LongLong);
}

// With a 20 ms delay, 100 quick sets lead to one timed write. The further 80 ms of running shows
// that no second write follows once nothing is pending.
TEST_F(FilePreferencesTest, TimerWritesABurstOnceAfterTheDelay) {
    auto prefs = open(20);
    for (int i = 0; i < 100; ++i) prefs->setInteger(QStringLiteral("level"), i);
    EXPECT_EQ(prefs->fileWrites(), 0);
    ASSERT_TRUE(test::runUntil([&] { return prefs->fileWrites() > 0; }, 3000));
    // Extra event-loop time after the first write, in which any stray second write would show up.
    test::runFor(80);
    EXPECT_EQ(prefs->fileWrites(), 1);
    EXPECT_FALSE(prefs->hasUnsavedChanges());
    EXPECT_EQ(open()->integerValue(QStringLiteral("level")), 99);
}

// Sets a new value about every 5 ms for up to 300 ms with a 30 ms delay. A write must land during
// the stream, so later sets must not keep pushing the pending write back.
TEST_F(FilePreferencesTest, SteadyStreamOfWritesStillReachesTheFileWithinTheDelay) {
    auto prefs = open(30);
    QElapsedTimer clock;
    clock.start();
    // A timer restarted by every write would never fire during the stream.
    while (clock.elapsed() < 300 && prefs->fileWrites() == 0) {
        prefs->setInteger(QStringLiteral("level"), clock.elapsed());
        test::runFor(5);
    }
    EXPECT_GE(prefs->fileWrites(), 1);
}

// Pending changes reach the file when the store is destroyed, without synchronize(). Removing a
// key that was never set must not disturb that.
TEST_F(FilePreferencesTest, DestructorWritesPendingChanges) {
    {
        auto prefs = open();
        prefs->setString(QStringLiteral("activeProfileId"), QStringLiteral("ABC"));
        prefs->removeValue(QStringLiteral("never-set"));
    }
    EXPECT_EQ(open()->stringValue(QStringLiteral("activeProfileId")), QStringLiteral("ABC"));
}

// Removing a set key is a change that synchronize() writes, while removing it again is not.
// removeDomain() clears the stored values and writes at once, and registerDefaults then supplies a
// fallback value.
TEST_F(FilePreferencesTest, RemovalsReachTheFile) {
    {
        auto prefs = open();
        prefs->setBool(QStringLiteral("a"), true);
        prefs->setBool(QStringLiteral("b"), true);
        prefs->synchronize();
        prefs->removeValue(QStringLiteral("a"));
        prefs->synchronize();
        EXPECT_EQ(prefs->fileWrites(), 2);
        prefs->removeValue(QStringLiteral("a"));
        EXPECT_FALSE(prefs->hasUnsavedChanges()) << "removing an absent key changes nothing";
    }
    {
        auto prefs = open();
        EXPECT_FALSE(prefs->storedValue(QStringLiteral("a")).isValid());
        EXPECT_TRUE(prefs->boolValue(QStringLiteral("b")));
        // Unlike other changes, removeDomain() does not wait for synchronize() or the timer:
        // fileWrites() is already 1 and nothing is pending.
        prefs->removeDomain();
        EXPECT_EQ(prefs->fileWrites(), 1) << "the removal is written at once";
        EXPECT_FALSE(prefs->hasUnsavedChanges());
    }
    auto prefs = open();
    EXPECT_FALSE(prefs->storedValue(QStringLiteral("b")).isValid());
    // With the stored value gone, boolValue falls back to the registered default.
    prefs->registerDefaults({{QStringLiteral("b"), QVariant(true)}});
    EXPECT_TRUE(prefs->boolValue(QStringLiteral("b")));
}

// A QVariantList, and a map holding a QDateTime, are kinds setValue refuses, so the earlier
// integer 3 stays. An invalid QVariant removes the key, in memory and in the file.
TEST_F(FilePreferencesTest, InvalidValueRemovesAndUnsupportedKindIsRefused) {
    auto prefs = open();
    prefs->setInteger(QStringLiteral("k"), 3);
    prefs->setValue(QStringLiteral("k"), QVariant(QVariantList{1, 2}));
    prefs->setValue(QStringLiteral("k"), QVariant(QVariantMap{{QStringLiteral("when"), QDateTime()}}));
    EXPECT_TRUE(sameValue(prefs->storedValue(QStringLiteral("k")), QVariant(qint64(3))));
    prefs->setValue(QStringLiteral("k"), QVariant());
    EXPECT_FALSE(prefs->storedValue(QStringLiteral("k")).isValid());
    prefs->synchronize();
    EXPECT_FALSE(open()->storedValue(QStringLiteral("k")).isValid());
}

TEST_F(FilePreferencesTest, FailedWriteStaysPendingAndSucceedsLater) {
    if (test::runningAsRoot()) GTEST_SKIP() << "root writes into read-only directories";
    auto prefs = open();
    prefs->setInteger(QStringLiteral("level"), 40);
    ::chmod(QFile::encodeName(dir()).constData(), 0500);
    // The directory is read-only (0500), so this synchronize() fails. fileWrites() stays 0 and the
    // change stays pending until a later synchronize() succeeds.
    prefs->synchronize();
    EXPECT_EQ(prefs->fileWrites(), 0);
    EXPECT_TRUE(prefs->hasUnsavedChanges());
    ::chmod(QFile::encodeName(dir()).constData(), 0700);
    prefs->synchronize();
    EXPECT_EQ(prefs->fileWrites(), 1);
    EXPECT_EQ(open()->integerValue(QStringLiteral("level")), 40);
}

// A regular file where the directory should be makes every write fail, for root too.
TEST_F(FilePreferencesTest, FailedWriteIsRetriedWithGrowingDelaysAndReportedOnce) {
    // blocker is a regular file, so blocked below it can be neither created nor written.
    const QString blocker = tmp.filePath(QStringLiteral("blocker"));
    const QString blocked = blocker + QStringLiteral("/dovra");
    test::writeAll(blocker, "in the way");
    // A 5 ms write delay lets the timer start the first try soon after the set below.
    FilePreferences prefs(blocked, 5);
    // The first and longest retry delays, 10 and 40, keep the doubling sequence short enough to
    // watch within the 300 given to runUntil below.
    prefs.setRetryDelays(10, 40);

    prefs.setInteger(QStringLiteral("level"), 40);
    ::testing::internal::CaptureStdout();
    // Timed retries, each failing: the delay doubles and then stays at the longest.
    std::vector<int> delays;
    // Records each new nonzero retryDelayMs() while the event loop runs. The predicate always
    // returns false, so this runs to its limit, and its result is not checked.
    test::runUntil(
        [&] {
            const int delay = prefs.retryDelayMs();
            if (delay != 0 && (delays.empty() || delays.back() != delay)) delays.push_back(delay);
            return false;
        },
        300);
    // One more set and synchronize() during the failures adds another failed try, yet the failure
    // is printed only once.
    prefs.setInteger(QStringLiteral("level"), 41);
    prefs.synchronize();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("Preferences could not be saved to " + (blocked + "/preferences.json").toStdString()),
              std::string::npos)
        << out;
    // "Not a directory" is the system's error text for a path that runs through a regular file.
    EXPECT_NE(out.find("Not a directory"), std::string::npos) << out;
    EXPECT_EQ(prefs.fileWrites(), 0);
    EXPECT_TRUE(prefs.hasUnsavedChanges());
    EXPECT_EQ(delays, (std::vector<int>{10, 20, 40}));

    // Once the disk takes writes again, the pending retry saves without being asked.
    QFile::remove(blocker);
    ::testing::internal::CaptureStdout();
    // Nothing calls synchronize() here, so only the pending timed retry can write. Success resets
    // retryDelayMs() to 0 and saves 41, the latest value.
    ASSERT_TRUE(test::runUntil([&] { return prefs.fileWrites() == 1; }, 3000));
    EXPECT_FALSE(prefs.hasUnsavedChanges());
    EXPECT_EQ(prefs.retryDelayMs(), 0);
    // A temporary store on the same directory reads the file the retry wrote.
    EXPECT_EQ(FilePreferences(blocked).integerValue(QStringLiteral("level")), 41);

    // A later failure starts over from the first delay and is reported again.
    QDir(blocker).removeRecursively();
    // The successful write turned blocker into a directory, so it is removed recursively before
    // the regular file is put back.
    test::writeAll(blocker, "in the way");
    prefs.setInteger(QStringLiteral("level"), 42);
    prefs.synchronize();
    // The first failure after a success starts again at the first delay, 10, and prints one new
    // line.
    EXPECT_EQ(prefs.retryDelayMs(), 10);
    const std::string again = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 1) << again;
    QFile::remove(blocker);
}

// With 1000 and 60000, nine failed tries give 1000 doubled five times to 32000. The next doubling,
// 64000, is capped at 60000, and the delay stays there.
TEST_F(FilePreferencesTest, RetryDelayDoublesUpToTheLongest) {
    const QString blocker = tmp.filePath(QStringLiteral("blocker"));
    test::writeAll(blocker, "in the way");
    FilePreferences prefs(blocker + QStringLiteral("/dovra"));
    prefs.setRetryDelays(1000, 60'000);
    prefs.setBool(QStringLiteral("a"), true);
    ::testing::internal::CaptureStdout();
    std::vector<int> delays;
    // Each synchronize() is one more failed try, as a timed retry would be.
    for (int i = 0; i < 9; ++i) {
        prefs.synchronize();
        delays.push_back(prefs.retryDelayMs());
    }
    ::testing::internal::GetCapturedStdout();
    // Seven distinct values, then the cap repeated for the last two tries.
    EXPECT_EQ(delays, (std::vector<int>{1000, 2000, 4000, 8000, 16'000, 32'000, 60'000, 60'000, 60'000}));
    QFile::remove(blocker);
}

// defaultDirectory() appends "dovra" to XDG_CONFIG_HOME only when it is absolute, dropping a
// trailing slash. Empty, relative or unset values fall back to ~/.config/dovra.
TEST(FilePreferencesDirectory, FollowsXdgConfigHomeWhenAbsolute) {
    // The value and whether it was set are saved separately, because an empty variable and an
    // unset one are different states to restore at the end.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QString home = QDir::homePath() + QStringLiteral("/.config/dovra");
    const struct {
        const char* value;  // nullptr: unset
        QString expected;
    } cases[] = {
        {"/tmp/cfg", QStringLiteral("/tmp/cfg/dovra")},
        {"/tmp/cfg/", QStringLiteral("/tmp/cfg/dovra")},
        {"", home},
        {"relative/cfg", home},
        {nullptr, home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            qputenv("XDG_CONFIG_HOME", c.value);
        else
            qunsetenv("XDG_CONFIG_HOME");
        // The directory is read from the environment on each call, since every case changes the
        // variable just before asking.
        EXPECT_EQ(FilePreferences::defaultDirectory(), c.expected);
    }
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
