/*
 * Tests the JSON store that keeps each display key's original gamma ramp, and the mirrored pair
 * that writes a durable state copy and a session copy together. Each test builds stores over a
 * QTemporaryDir, then writes files either by hand or through save, and checks what load returns,
 * what clear removes and which files remain. SharedHome models one user's state and runtime
 * folders, shared by runs on several X displays, where each display's run uses its own file name
 * from XDisplayIdentity. The takeOverLegacyFiles tests check that the file under kLegacyFileName
 * moves to exactly one run's own name in both folders, including when several runs start at once.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "platform/GammaRamp.h"
#include "platform/linux/FileGammaOriginalsStore.h"
#include "platform/linux/MirroredGammaOriginalsStore.h"
#include "platform/linux/XDisplayIdentity.h"

using namespace dovra;

namespace {

using Entry = GammaOriginalsStore::Entry;

// Used by the tests that do not go through fileNameFor. Every store in one test uses this name, so
// a second store over the same folder reads the first one's file.
const QString kFile = QStringLiteral("gamma-originals-:0.json");

TEST(FileGammaOriginalsStore, KeepsEntriesUntilCleared) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // This folder sits two levels below the temporary one and does not exist yet, so save has to
    // create it. The permission check further down reads the folder that save created.
    const QString dir = tmp.path() + QStringLiteral("/state/dovra");
    FileGammaOriginalsStore store(dir, kFile);
    // A missing file loads as an empty list, not as an error.
    EXPECT_TRUE(store.load().empty()) << "no file: nothing left over";

    // identity(1024) puts red[1] at 64 and red[2] at 128, so 101 lies between them. blue[1022] is
    // about 65471, below 65500. The ramp therefore stays non-decreasing, and the changed levels
    // prove that each stored level comes back as written.
    RawGammaRamp odd = GammaRamp::identity(1024);
    odd.red[1] = 101;
    odd.blue.back() = 65500;
    const std::vector<Entry> entries = {
        {QStringLiteral("Dell-Dell U2720Q-12345"), odd},
        {QStringLiteral("Display-Display Display 0-77"), GammaRamp::identity(2)}};
    ASSERT_TRUE(store.save(entries));
    // A new store instance over the same folder proves that the entries came from disk, not from
    // memory.
    EXPECT_EQ(FileGammaOriginalsStore(dir, kFile).load(), entries);
    // Only the owner's read and write bits are masked away. Any bit left over, such as a group,
    // other or execute bit, fails the check.
    EXPECT_EQ(QFileInfo(store.filePath()).permissions() &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions());
    // The created folder must not be listed by group or others.
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // clear deletes the file, and a later load sees the same empty result as before the first
    // save.
    store.clear();
    EXPECT_FALSE(QFile::exists(store.filePath()));
    EXPECT_TRUE(store.load().empty());
}

// A file that is not JSON, or that has no list under "displays", yields nothing. Inside the list,
// each entry is checked alone: a non-string key, channels of unequal length, or a level outside
// 0..65535 drops only that entry, and an unknown field such as "later" is ignored.
TEST(FileGammaOriginalsStore, UnreadableFilesAndEntriesAreLeftOut) {
    const struct {
        const char* what;
        const char* text;
        // The number of entries load is expected to return.
        size_t entries;
    } cases[] = {
        {"not JSON", "{\"displays\": [", 0},
        {"no list", "{\"displays\": 3}", 0},
        {"channels of unequal length",
         "{\"displays\":[{\"key\":\"a\",\"red\":[0,65535],\"green\":[0,65535],\"blue\":[0]}]}", 0},
        {"a level above 16 bits",
         "{\"displays\":[{\"key\":\"a\",\"red\":[0,65536],\"green\":[0,65535],\"blue\":[0,65535]}]}", 0},
        {"negative level",
         "{\"displays\":[{\"key\":\"a\",\"red\":[-1,65535],\"green\":[0,65535],\"blue\":[0,65535]}]}", 0},
        {"one bad entry of two",
         "{\"displays\":[{\"key\":1,\"red\":[0,65535],\"green\":[0,65535],\"blue\":[0,65535]},"
         "{\"key\":\"b\",\"red\":[0,65535],\"green\":[0,65534],\"blue\":[0,65533],\"later\":true}]}",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        // The store points straight at the existing temporary folder, so the file can be opened
        // without creating folders first.
        FileGammaOriginalsStore store(tmp.path(), kFile);
        QFile file(store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        // In the case of one bad entry among two, "b" is kept and the entry whose key is the
        // number 1 is dropped.
        EXPECT_EQ(store.load().size(), c.entries);
    }
}

// Builds one JSON entry. Green and blue default to a three-level linear ramp that passes the
// plausibility rule, so a case only has to vary red.
QByteArray entryText(const char* key, const char* red, const char* green = "[0,32768,65535]",
                     const char* blue = "[0,32768,65535]") {
    return QByteArray(R"({"key":")") + key + R"(","red":)" + red + R"(,"green":)" + green + R"(,"blue":)" +
           blue + "}";
}

// Every case appends a plausible "good" entry, so the list never ends up empty. A dropped entry
// prints exactly one line that names its key, and the file is not moved aside because it parsed.
TEST(FileGammaOriginalsStore, ImplausibleRampsAreLeftOutWithOneLineAndTheFileIsKept) {
    const struct {
        const char* what;
        QByteArray entry;
        // Whether isPlausibleOriginal accepts the ramp. A top of 8192, which is 65536/8, passes
        // and 8191 fails. A first level of 32767 is below half of 65535 (32767.5), so it passes.
        bool kept;
    } cases[] = {
        {"all zero", entryText("k", "[0,0,0]", "[0,0,0]", "[0,0,0]"), false},
        {"one channel all zero", entryText("k", "[0,0,0]"), false},
        {"decreasing", entryText("k", "[65535,32768,0]"), false},
        {"one dip", entryText("k", "[0,40000,39999]"), false},
        {"top under 1/8 of full scale", entryText("k", "[0,4000,8191]"), false},
        {"top at 1/8 of full scale", entryText("k", "[0,4000,8192]"), true},
        {"flat at full scale", entryText("k", "[65535,65535,65535]"), false},
        {"first level at half the top", entryText("k", "[32767,50000,65535]"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        FileGammaOriginalsStore store(tmp.path(), kFile);
        const QByteArray text = R"({"displays":[)" + c.entry + "," +
                                entryText("good", "[0,65535]", "[0,65535]", "[0,65535]") + "]}";
        QFile file(store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        ::testing::internal::CaptureStdout();
        // Stdout is captured around load alone, so the lines it prints can be checked.
        const std::vector<Entry> loaded = store.load();
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(loaded.back().displayKey, QStringLiteral("good"));
        // Output appears only when an entry is dropped, so an empty output has to match the kept
        // flag.
        EXPECT_EQ(out.empty(), c.kept) << out;
        if (!c.kept) {
            // The line names the key as "of k in", so the dropped entry can be told apart from
            // "good".
            EXPECT_NE(out.find("of k in"), std::string::npos) << out;
        }
        // A file that parsed stays at its own path even when some of its entries were dropped.
        EXPECT_TRUE(QFile::exists(store.filePath())) << "a readable file stays where it is";
    }
}

// save keeps the first entry for each key and drops later repeats. load does the same for a file
// that repeats a key.
TEST(FileGammaOriginalsStore, OneEntryPerDisplayKeyTheNewestFirst) {
    QTemporaryDir tmp;
    FileGammaOriginalsStore store(tmp.path(), kFile);
    const Entry newest{QStringLiteral("a"), GammaRamp::identity(256)};
    const Entry older{QStringLiteral("a"), GammaRamp::identity(1024)};
    const Entry other{QStringLiteral("b"), GammaRamp::identity(2)};
    // The same key saved again and again does not make the file grow.
    ASSERT_TRUE(store.save({newest, other, older, older}));
    // The size is recorded so the next save, which repeats "older", can be shown not to grow the
    // file.
    const qint64 size = QFileInfo(store.filePath()).size();
    // Only the first "a" (identity(256)) survives, and the list keeps its order.
    EXPECT_EQ(store.load(), (std::vector<Entry>{newest, other}));
    ASSERT_TRUE(store.save({newest, other, older}));
    EXPECT_EQ(QFileInfo(store.filePath()).size(), size);

    // A file that repeats a key (written by hand, or by an older run) reads the first.
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first "a" has a top of 40000 and the second a top of 65535. Reading 40000 from
    // red.back() shows the first one won.
    file.write("{\"displays\":[" + entryText("a", "[0,40000]", "[0,40000]", "[0,40000]") + "," +
               entryText("a", "[0,65535]", "[0,65535]", "[0,65535]") + "]}");
    file.close();
    const std::vector<Entry> loaded = store.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].ramp.red.back(), 40000);
}

// An absolute XDG_STATE_HOME gives that path plus "/dovra". A relative or unset value falls back
// to ~/.local/state/dovra.
TEST(FileGammaOriginalsStore, DefaultDirectoryFollowsXdgStateHome) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(FileGammaOriginalsStore::defaultDirectory(), QStringLiteral("/srv/state/dovra"));
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(FileGammaOriginalsStore::defaultDirectory(),
              QDir::homePath() + QStringLiteral("/.local/state/dovra"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(FileGammaOriginalsStore::defaultDirectory(),
              QDir::homePath() + QStringLiteral("/.local/state/dovra"));
    // qgetenv returns a null array when the variable is unset. In that case the qunsetenv above
    // has already restored the start state.
    if (!saved.isNull()) qputenv("XDG_STATE_HOME", saved);
}

// An existing absolute XDG_RUNTIME_DIR gives its "/dovra". A relative, missing or unset one gives
// an empty QString, which means there is no session folder.
TEST(FileGammaOriginalsStore, SessionDirectoryFollowsXdgRuntimeDir) {
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const struct {
        QByteArray value;
        QString expected;
    } cases[] = {
        {runtime.path().toLocal8Bit(), runtime.path() + QStringLiteral("/dovra")},
        {"relative/run", QString()},
        {runtime.path().toLocal8Bit() + "/missing", QString()},
        {QByteArray(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // An empty value marks the unset case, so the loop removes the variable instead of setting
        // it to an empty string.
        if (c.value.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.value);
        EXPECT_EQ(FileGammaOriginalsStore::sessionDirectory(), c.expected);
    }
    if (!saved.isNull()) qputenv("XDG_RUNTIME_DIR", saved);
}

// A state folder that cannot be written ("dovra" there is a file; a full disk
// or a read-only one alike) must not lose the originals: the session's copy
// keeps them for the next start, and a clean restore clears both copies.
TEST(MirroredGammaOriginalsStore, TheSessionCopyKeepsWhatTheStateFolderCannot) {
    QTemporaryDir tmp;
    const QString state = tmp.filePath(QStringLiteral("state/dovra"));
    const QString session = tmp.filePath(QStringLiteral("runtime/dovra"));
    // Only "state" is created. A plain file is then made at "state/dovra", so creating the state
    // folder fails.
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("state"))));
    {
        QFile blocker(state);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Builds a new mirrored store on each call, durable first and session second, so each check
    // reads from disk the way a new run would.
    const auto stores = [&] {
        return MirroredGammaOriginalsStore(std::make_unique<FileGammaOriginalsStore>(state, kFile),
                                           std::make_unique<FileGammaOriginalsStore>(session, kFile));
    };
    const std::vector<Entry> kept = {{QStringLiteral("a"), GammaRamp::identity(256)}};
    // save still succeeds because the session copy could be written.
    EXPECT_TRUE(stores().save(kept));
    EXPECT_TRUE(QFileInfo(state).isFile()) << "the blocking file is left alone";

    // With the blocker removed, the next start has a writable state folder but finds the entries
    // only in the session copy.
    ASSERT_TRUE(QFile::remove(state));
    auto next = stores();
    EXPECT_EQ(next.load(), kept);
    // clear removes both copies, which the checks below confirm through load and through the
    // session file's absence.
    next.clear();
    EXPECT_TRUE(stores().load().empty());
    EXPECT_FALSE(QFile::exists(session + QLatin1Char('/') + kFile));

    // Where both hold a key, the state file's entry (both were written
    // together); keys only the session could keep come from it.
    RawGammaRamp calibrated = GammaRamp::identity(256);
    calibrated.red[1] = 300;
    // State and session disagree on "a": the state file's red[1] of 300 wins, and "b", held only
    // by the session copy, is added after it.
    ASSERT_TRUE(FileGammaOriginalsStore(state, kFile).save({{QStringLiteral("a"), calibrated}}));
    ASSERT_TRUE(FileGammaOriginalsStore(session, kFile)
                    .save({{QStringLiteral("a"), GammaRamp::identity(256)},
                           {QStringLiteral("b"), GammaRamp::identity(1024)}}));
    EXPECT_EQ(stores().load(), (std::vector<Entry>{{QStringLiteral("a"), calibrated},
                                                   {QStringLiteral("b"), GammaRamp::identity(1024)}}));
}

// The state and session folders of one user, shared by the runs on each of
// that user's X displays.
struct SharedHome {
    // tmp is declared first so that it exists before the state and session initializers call its
    // filePath, because members are initialized in declaration order.
    QTemporaryDir tmp;
    QString state = tmp.filePath(QStringLiteral("state/dovra"));
    QString session = tmp.filePath(QStringLiteral("runtime/dovra"));

    // Every spelling of one display yields the same file name.
    static QString fileOf(const char* display) {
        return FileGammaOriginalsStore::fileNameFor(*XDisplayIdentity::fromName(display));
    }
    // The stores a run on `display` builds.
    FileGammaOriginalsStore durable(const char* display) const { return {state, fileOf(display)}; }
    // Same file name as durable, but in the runtime folder.
    FileGammaOriginalsStore sessionCopy(const char* display) const { return {session, fileOf(display)}; }
    // The same pair of stores a run on that display builds.
    MirroredGammaOriginalsStore stores(const char* display) const {
        return MirroredGammaOriginalsStore(std::make_unique<FileGammaOriginalsStore>(durable(display)),
                                           std::make_unique<FileGammaOriginalsStore>(sessionCopy(display)));
    }
    // Returns whether this display's run took over the file under kLegacyFileName. The run's
    // session store is passed by pointer.
    bool takeOver(const char* display) const {
        const FileGammaOriginalsStore session = sessionCopy(display);
        return FileGammaOriginalsStore::takeOverLegacyFiles(durable(display), &session);
    }
    // What an older version kept, written where it wrote it.
    void writeLegacy(const QString& directory, const std::vector<Entry>& entries) const {
        // Saves through a store named kLegacyFileName, so the folder is created if needed.
        ASSERT_TRUE(
            FileGammaOriginalsStore(directory, FileGammaOriginalsStore::kLegacyFileName).save(entries));
    }
    QString legacy(const QString& directory) const {
        return directory + QLatin1Char('/') + FileGammaOriginalsStore::kLegacyFileName;
    }
};

// The linear ramp with a mark of its own on the first red level (below the second's 514).
RawGammaRamp calibration(uint16_t mark) {
    // identity(256) has red[1] at 257 and red[2] at 514. Any mark from 0 to 514 keeps the ramp
    // non-decreasing and plausible, and 50, 100 and 200 tell the copies apart.
    RawGammaRamp ramp = GammaRamp::identity(256);
    ramp.red[1] = mark;
    return ramp;
}

// Two X servers of one user show monitors of one model under one persistent
// key: each display's run keeps, reads and clears only its own originals,
// however DISPLAY spells the display.
TEST(MirroredGammaOriginalsStore, EachXDisplayKeepsItsOwnOriginals) {
    // ":0" and "unix:0.0" name one display, so they share a file. ":0.1" is another screen and
    // gets its own.
    SharedHome home;
    const std::vector<Entry> first = {{QStringLiteral("Dell-E2219HN-1"), calibration(100)}};
    const std::vector<Entry> second = {{QStringLiteral("Dell-E2219HN-1"), calibration(200)}};
    ASSERT_TRUE(home.stores(":0").save(first));
    ASSERT_TRUE(home.stores(":1").save(second));
    EXPECT_EQ(home.stores("unix:0.0").load(), first);
    EXPECT_EQ(home.stores(":1").load(), second);
    EXPECT_TRUE(home.stores(":0.1").load().empty()) << "another screen of the server keeps its own";

    // Clearing ":0" deletes only ":0"'s files in both folders. The checks on ":1" cover the
    // mirrored load and each copy alone.
    home.stores(":0").clear();
    EXPECT_TRUE(home.stores(":0").load().empty());
    EXPECT_EQ(home.stores(":1").load(), second) << "a clean quit on one display cleared the other's";
    EXPECT_EQ(home.durable(":1").load(), second);
    EXPECT_EQ(home.sessionCopy(":1").load(), second);
}

// The one file older versions kept is taken over by exactly one run: the first
// that keeps no originals of its own. It moves to that run's own name in each
// folder, so the next runs on other displays never see it.
TEST(MirroredGammaOriginalsStore, TheFileOfAnOlderVersionIsTakenOverByOneRun) {
    // The legacy entries carry mark 100 and the first display's own entries carry mark 50, so load
    // shows which file a run ended up with.
    const std::vector<Entry> legacy = {{QStringLiteral("Dell-E2219HN-1"), calibration(100)}};
    const std::vector<Entry> own = {{QStringLiteral("Dell-E2219HN-1"), calibration(50)}};
    const struct {
        const char* what;
        bool inState;
        bool inSession;
        // When ":0" already has its own originals, it refuses the legacy file and the next run,
        // ":1", takes it.
        bool firstKeepsItsOwn;
    } cases[] = {
        {"in both folders", true, true, false},
        {"in the session folder only (the state folder could not be written)", false, true, false},
        {"in the state folder only (no session copy yet)", true, false, false},
        {"while the first display keeps originals of its own", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedHome home;
        if (c.inState) home.writeLegacy(home.state, legacy);
        if (c.inSession) home.writeLegacy(home.session, legacy);
        if (c.firstKeepsItsOwn) {
            ASSERT_TRUE(home.stores(":0").save(own));
        }

        // Runs on ":0", then ":1", then ":0" again start in turn.
        EXPECT_EQ(home.takeOver(":0"), !c.firstKeepsItsOwn);
        EXPECT_EQ(home.takeOver(":1"), c.firstKeepsItsOwn);
        EXPECT_FALSE(home.takeOver(":0"));
        // After the three starts, the legacy name exists in neither folder, whichever folders held
        // it.
        EXPECT_FALSE(QFileInfo::exists(home.legacy(home.state)));
        EXPECT_FALSE(QFileInfo::exists(home.legacy(home.session)));
        EXPECT_EQ(home.stores(":0").load(), c.firstKeepsItsOwn ? own : legacy);
        EXPECT_EQ(home.stores(":1").load(), c.firstKeepsItsOwn ? legacy : std::vector<Entry>());
    }
}

// Runs that start at the same moment on several displays: one of them takes
// both copies, never one copy each.
TEST(MirroredGammaOriginalsStore, RunsStartingTogetherNeverSplitTheOlderFile) {
    const std::vector<Entry> legacy = {{QStringLiteral("Dell-E2219HN-1"), calibration(100)}};
    const char* const displays[] = {":0", ":1", ":2", ":3"};
    // The race is repeated 20 times because a single round can pass by luck.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SharedHome home;
        home.writeLegacy(home.state, legacy);
        home.writeLegacy(home.session, legacy);
        // The latch releases all four threads at once, so their takeovers overlap.
        std::latch start(std::size(displays));
        std::vector<std::thread> runs;
        for (const char* display : displays)
            runs.emplace_back([&, display] {
                start.arrive_and_wait();
                home.takeOver(display);
            });
        for (auto& run : runs) run.join();
        int takers = 0;
        for (const char* display : displays) {
            // A run that took the file has it in both folders. Matching existence per display
            // rules out a split, and the count rules out two takers.
            const bool durable = QFileInfo::exists(home.durable(display).filePath());
            EXPECT_EQ(QFileInfo::exists(home.sessionCopy(display).filePath()), durable) << display;
            takers += durable ? 1 : 0;
        }
        EXPECT_EQ(takers, 1);
    }
}

// A link at the old name is moved as the link itself, and then refused and
// moved aside like a link at the run's own name; what it points to is never read.
TEST(MirroredGammaOriginalsStore, ALinkAtTheOlderNameIsNeverFollowed) {
    SharedHome home;
    ASSERT_TRUE(QDir().mkpath(home.state));
    // The link target sits outside the state folder.
    const QString outside = home.tmp.filePath(QStringLiteral("calibration.json"));
    home.writeLegacy(home.tmp.path(), {{QStringLiteral("Dell-E2219HN-1"), calibration(100)}});
    // Written under the legacy name and then renamed, so the target holds valid entries that a
    // followed link would load.
    ASSERT_TRUE(QFile::rename(home.legacy(home.tmp.path()), outside));
    ASSERT_TRUE(QFile::link(outside, home.legacy(home.state)));
    // The target's bytes are kept to show afterwards that nothing was written through the link.
    const QByteArray before = [&] {
        QFile file(outside);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // The takeover moves the link itself, so the run's own name is now a symlink.
    ASSERT_TRUE(home.takeOver(":0"));
    EXPECT_TRUE(QFileInfo(home.durable(":0").filePath()).isSymLink());
    ::testing::internal::CaptureStdout();
    // load refuses the link and returns nothing. The line it prints is captured and discarded.
    EXPECT_TRUE(home.stores(":0").load().empty());
    ::testing::internal::GetCapturedStdout();
    // The link has been moved aside: the run's own name is gone, and exactly one "*.unreadable-*"
    // entry is in the state folder.
    EXPECT_FALSE(QFileInfo::exists(home.durable(":0").filePath()));
    EXPECT_EQ(QDir(home.state)
                  .entryList({QStringLiteral("*.unreadable-*")}, QDir::AllEntries | QDir::System)
                  .size(),
              1);
    // The target's contents are unchanged.
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

}  // namespace
