// Whatever sits at the path of one of Dovra's own files (a symbolic link, a
// FIFO, a directory, a device, a huge or deeply nested file, garbage), the
// real file adapters start at once, say so in one line, move it aside without
// changing it, and write a fresh regular file beside it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "linux_prefs/PrefsTestSupport.h"
#include "platform/GammaRamp.h"
#include "platform/linux/FileGammaOriginalsStore.h"
#include "platform/linux/FilePreferences.h"
#include "platform/linux/XDisplayIdentity.h"

using namespace dovra;

namespace {

// What lstat() finds at a path: a regular file, a link, a FIFO, a directory; 0 when nothing.
mode_t kindAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & S_IFMT;
}

// Every entry of a folder, directories, links and FIFOs included.
QStringList allEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDir::Name);
}

int lineCount(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// One of the two files, opened and written through its real adapter.
struct Adapter {
    const char* name;
    QString fileName;
    qint64 maxBytes;
    QByteArray validText;
    // Opens the file as a start does; true when what it held was read.
    std::function<bool(const QString& dir)> open;
    // Writes something new, as a run does, and reads it back.
    std::function<void(const QString& dir)> write;
    std::function<bool(const QString& dir)> readBack;
    // What a clean quit does to the file.
    std::function<void(const QString& dir)> quit;
};

const GammaOriginalsStore::Entry kKept{QStringLiteral("Maker-Model-7"), GammaRamp::identity(256)};
// The file of one X display, as a run names it.
const QString kOriginalsFile = FileGammaOriginalsStore::fileNameFor(*XDisplayIdentity::fromName(":0.1"));

qint64 quickDim(const QString& dir) {
    return FilePreferences(dir).storedValue(QStringLiteral("quickDimPercentage")).toLongLong();
}

const Adapter kAdapters[] = {
    {"preferences", FilePreferences::kFileName, FilePreferences::kMaxFileBytes,
     R"({"quickDimPercentage": 35})", [](const QString& dir) { return quickDim(dir) == 35; },
     [](const QString& dir) {
         FilePreferences prefs(dir);
         prefs.setInteger(QStringLiteral("quickDimPercentage"), 20);
         prefs.synchronize();
     },
     [](const QString& dir) { return quickDim(dir) == 20; }, [](const QString&) {}},
    {"gamma originals", kOriginalsFile, FileGammaOriginalsStore::kMaxFileBytes,
     R"({"displays":[{"key":"Maker-Model-7","red":[0,65535],"green":[0,65535],"blue":[0,65535]}]})",
     [](const QString& dir) { return FileGammaOriginalsStore(dir, kOriginalsFile).load().size() == 1; },
     [](const QString& dir) {
         FileGammaOriginalsStore store(dir, kOriginalsFile);
         store.load();
         ASSERT_TRUE(store.save({kKept}));
     },
     [](const QString& dir) {
         return FileGammaOriginalsStore(dir, kOriginalsFile).load() == std::vector{kKept};
     },
     [](const QString& dir) { FileGammaOriginalsStore(dir, kOriginalsFile).clear(); }},
};

struct HostileCase {
    const char* name;
    // Puts the hostile thing at `path`; `outside` is a folder beside Dovra's.
    std::function<void(const QString& path, const QString& outside, const Adapter&)> make;
    bool preferencesAccept = false;  // a link to a regular file is fine for the preferences
    bool needsNonRoot = false;
};

void writeFile(const QString& path, const QByteArray& bytes) { test::writeAll(path, bytes); }

const HostileCase kCases[] = {
    {"symbolic link to a regular file",
     [](const QString& path, const QString& outside, const Adapter& a) {
         writeFile(outside + QStringLiteral("/notes.txt"), a.validText);
         ASSERT_TRUE(QFile::link(outside + QStringLiteral("/notes.txt"), path));
     },
     true},
    {"FIFO", [](const QString& path, const QString&,
                const Adapter&) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
    {"directory",
     [](const QString& path, const QString&, const Adapter&) { ASSERT_TRUE(QDir().mkdir(path)); }},
    {"symbolic link to /dev/zero",
     [](const QString& path, const QString&, const Adapter&) {
         ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
     }},
    {"dangling symbolic link",
     [](const QString& path, const QString& outside, const Adapter&) {
         ASSERT_TRUE(QFile::link(outside + QStringLiteral("/nothing-here"), path));
     }},
    {"one byte over the size bound",
     [](const QString& path, const QString&, const Adapter& a) {
         writeFile(path, a.validText + QByteArray(a.maxBytes + 1 - a.validText.size(), ' '));
     }},
    {"nested 100,000 deep",
     [](const QString& path, const QString&, const Adapter&) {
         writeFile(path, R"({"displays":)" + QByteArray(100'000, '['));
     }},
    {"truncated", [](const QString& path, const QString&,
                     const Adapter& a) { writeFile(path, a.validText.left(a.validText.size() / 2)); }},
    {"no read permission",
     [](const QString& path, const QString&, const Adapter& a) {
         writeFile(path, a.validText);
         ::chmod(QFile::encodeName(path).constData(), 0);
     },
     false, true},
};

// Everything at `path` as lstat() and readlink() see it, and the bytes of a regular file.
struct Snapshot {
    mode_t kind = 0;
    QString linkTarget;
    QByteArray bytes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const QString& path) {
    Snapshot s;
    s.kind = kindAt(path);
    if (s.kind == S_IFLNK) s.linkTarget = QFileInfo(path).symLinkTarget();
    if (s.kind == S_IFREG) {
        ::chmod(QFile::encodeName(path).constData(), 0600);
        s.bytes = test::readAll(path);
    }
    return s;
}

TEST(HostileStateFile, IsMovedAsideWithOneLineAndAFreshRegularFileIsWritten) {
    for (const Adapter& adapter : kAdapters) {
        for (const HostileCase& c : kCases) {
            SCOPED_TRACE(std::string(adapter.name) + ": " + c.name);
            if (c.needsNonRoot && test::runningAsRoot()) continue;
            QTemporaryDir tmp;
            const QString dir = tmp.filePath(QStringLiteral("dovra"));
            const QString outside = tmp.filePath(QStringLiteral("elsewhere"));
            ASSERT_TRUE(QDir().mkpath(dir) && QDir().mkpath(outside));
            const QString path = dir + QLatin1Char('/') + adapter.fileName;
            c.make(path, outside, adapter);
            if (::testing::Test::HasFatalFailure()) return;
            const QByteArray outsideNotes = test::readAll(outside + QStringLiteral("/notes.txt"));

            ::testing::internal::CaptureStdout();
            const bool read = adapter.open(dir);
            const std::string out = ::testing::internal::GetCapturedStdout();

            const bool accepted = c.preferencesAccept && adapter.fileName == FilePreferences::kFileName;
            const QStringList moved =
                allEntries(dir).filter(QRegularExpression(QStringLiteral("\\.unreadable-")));
            if (accepted) {
                EXPECT_TRUE(read);
                EXPECT_EQ(out, "");
                EXPECT_TRUE(moved.isEmpty());
            } else {
                EXPECT_FALSE(read);
                EXPECT_EQ(lineCount(out), 1) << out;
                ASSERT_EQ(moved.size(), 1) << allEntries(dir).join(' ').toStdString();
                EXPECT_NE(out.find(moved.first().toStdString()), std::string::npos) << out;
                EXPECT_EQ(kindAt(path), mode_t(0)) << "moved, not copied";
            }
            const QString movedPath = moved.isEmpty() ? QString() : dir + QLatin1Char('/') + moved.first();
            const Snapshot before = snapshot(movedPath);

            adapter.write(dir);
            EXPECT_EQ(snapshot(movedPath), before) << "the moved file is never touched";
            EXPECT_EQ(test::readAll(outside + QStringLiteral("/notes.txt")) == outsideNotes, !accepted)
                << "only a preferences link is written through";
            EXPECT_EQ(kindAt(path), mode_t(accepted ? S_IFLNK : S_IFREG));
            EXPECT_TRUE(adapter.readBack(dir));
            EXPECT_EQ(allEntries(dir).filter(QRegularExpression(QStringLiteral("\\.tmp-"))), QStringList());

            adapter.quit(dir);
            EXPECT_EQ(snapshot(movedPath), before);
        }
    }
}

TEST(HostileStateFile, ABadFileThatCannotBeMovedAsideIsNeverReplacedOrDeleted) {
    if (test::runningAsRoot()) GTEST_SKIP() << "root writes into read-only directories";
    QTemporaryDir tmp;
    FileGammaOriginalsStore store(tmp.path(), kOriginalsFile);
    test::writeAll(store.filePath(), "{\"displays\": [");
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0500);

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(store.load().empty());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lineCount(out), 1) << out;

    ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
    EXPECT_FALSE(store.save({kKept}));
    store.clear();
    EXPECT_EQ(test::readAll(store.filePath()), QByteArray("{\"displays\": ["));
}

// The preferences path may change while the app runs (the file moved away and
// a link put in its place, or the file replaced): each save checks it again as
// a start would. Something the loader refuses is moved aside with one line and
// a fresh private file is written; a link to a file it accepts is written
// through, keeps the permissions the user gave that file and what else it holds.
struct ChangedWhileRunningCase {
    const char* name;
    // Puts something new at `path`; `outside` holds notes.txt (not JSON) and
    // dotfile.json (a preferences file), both 0644.
    std::function<void(const QString& path, const QString& outside)> change;
    bool writtenThrough = false;
};

const ChangedWhileRunningCase kChangedWhileRunning[] = {
    {"re-linked to a text file",
     [](const QString& path, const QString& outside) {
         ASSERT_TRUE(QFile::link(outside + QStringLiteral("/notes.txt"), path));
     }},
    {"re-linked to a folder",
     [](const QString& path, const QString& outside) { ASSERT_TRUE(QFile::link(outside, path)); }},
    {"re-linked to nothing",
     [](const QString& path, const QString& outside) {
         ASSERT_TRUE(QFile::link(outside + QStringLiteral("/nothing-here"), path));
     }},
    {"replaced by a text file", [](const QString& path, const QString&) { writeFile(path, "my notes\n"); }},
    {"re-linked to a dotfile manager's preferences",
     [](const QString& path, const QString& outside) {
         ASSERT_TRUE(QFile::link(outside + QStringLiteral("/dotfile.json"), path));
     },
     true},
};

TEST(HostileStateFile, APreferencesPathChangedWhileRunningIsCheckedAgainAtTheNextSave) {
    const QString key = QStringLiteral("quickDimPercentage");
    for (const ChangedWhileRunningCase& c : kChangedWhileRunning) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("dovra"));
        const QString outside = tmp.filePath(QStringLiteral("elsewhere"));
        ASSERT_TRUE(QDir().mkpath(dir) && QDir().mkpath(outside));
        const QString path = dir + QLatin1Char('/') + FilePreferences::kFileName;
        const QString notes = outside + QStringLiteral("/notes.txt");
        const QString dotfile = outside + QStringLiteral("/dotfile.json");
        writeFile(notes, "my notes\n");
        writeFile(dotfile, R"({"quickDimPercentage": 35, "theme": "dark"})");
        for (const QString& file : {notes, dotfile}) ::chmod(QFile::encodeName(file).constData(), 0644);

        FilePreferences prefs(dir);
        prefs.setInteger(key, 20);
        prefs.synchronize();
        ASSERT_TRUE(QFile::rename(path, dir + QStringLiteral("/moved-by-the-user")));
        c.change(path, outside);
        if (::testing::Test::HasFatalFailure()) return;
        const Snapshot changed = snapshot(path);

        prefs.setInteger(key, 15);
        ::testing::internal::CaptureStdout();
        prefs.synchronize();
        const std::string out = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(test::readAll(notes), QByteArray("my notes\n"));
        EXPECT_EQ(test::modeOf(notes), 0644);
        EXPECT_EQ(test::modeOf(dotfile), 0644) << "a linked file keeps its permissions";
        EXPECT_EQ(FilePreferences(dir).integerValue(key), 15);
        const QStringList moved =
            allEntries(dir).filter(QRegularExpression(QStringLiteral("\\.unreadable-")));
        if (c.writtenThrough) {
            EXPECT_TRUE(test::readAll(dotfile).contains(R"("theme": "dark")")) << "its other keys stay";
            EXPECT_EQ(out, "");
            EXPECT_TRUE(moved.isEmpty());
            EXPECT_EQ(kindAt(path), mode_t(S_IFLNK));
            continue;
        }
        EXPECT_EQ(lineCount(out), 1) << out;
        ASSERT_EQ(moved.size(), 1) << allEntries(dir).join(' ').toStdString();
        EXPECT_NE(out.find(moved.first().toStdString()), std::string::npos) << out;
        EXPECT_EQ(snapshot(dir + QLatin1Char('/') + moved.first()), changed) << "moved, not changed";
        EXPECT_EQ(kindAt(path), mode_t(S_IFREG));
        EXPECT_EQ(test::modeOf(path), 0600);
    }
}

// The pid of no process: one past the largest the kernel hands out.
qint64 pidOfNoProcess() {
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() + 1 : 4'194'305;
}

TEST(HostileStateFile, TemporaryFilesOfRunsThatAreGoneAreRemovedAtStart) {
    for (const Adapter& adapter : kAdapters) {
        SCOPED_TRACE(adapter.name);
        QTemporaryDir tmp;
        const QString base = adapter.fileName;
        const QString dead = QStringLiteral("%1.tmp-%2-aB3dE9").arg(base).arg(pidOfNoProcess());
        const QString mine = QStringLiteral("%1.tmp-%2-Zz0000").arg(base).arg(::getpid());
        // One that a running process may be writing, the user's own copy, and a name Dovra never makes.
        const QString running = QStringLiteral("%1.tmp-%2-aB3dE9").arg(base).arg(::getppid());
        const QStringList kept = {running, base + QStringLiteral(".backup"),
                                  base + QStringLiteral(".tmp-12-short")};
        for (const QString& name : QStringList{dead, mine} + kept) test::writeAll(tmp.filePath(name), "{}");

        adapter.open(tmp.path());
        QStringList expected = kept;
        expected.sort();
        EXPECT_EQ(test::entriesOf(tmp.path()), expected);
    }
}

}  // namespace
