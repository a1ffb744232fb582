#pragma once

#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <optional>

#include "core/JsonDocument.h"
#include "platform/Preferences.h"

namespace dovra {

// The preference domain kept in one JSON file, by default
// $XDG_CONFIG_HOME/dovra/preferences.json (directory 0700, file 0600).
//
// Plain JSON booleans, integers, floating-point numbers and strings hold
// Boolean, integer, double and text values. Bytes and dictionaries are objects
// with one tagged member: {"json": ...} for bytes that are compact JSON text
// (kept readable in the file), {"bytes": "..."} for other UTF-8 bytes,
// {"base64": "..."} for anything else, {"dict": {...}} for a dictionary and
// {"double": "nan"} for a non-finite double.
//
// Writes change memory at once; the file is replaced atomically (StateFile:
// temporary file in the same directory, fsync, rename, fsync of the directory) at most
// `writeDelayMs` after the first unsaved change, at synchronize() and when the
// object is destroyed. A write that fails is tried again while changes are
// pending, after a delay that doubles from the first retry delay up to the
// longest; the first failure of a run of them prints one line. A file that
// cannot be read (not a regular file, larger than kMaxFileBytes, not JSON, not
// an object, or containers nested deeper than kMaxJsonDepth) is moved aside
// under a dated name and never overwritten; the store then starts empty. The
// path may be a symbolic link to a regular file: the link stays and its target
// is replaced with the target's permission bits. What sits at the path can
// change while the app runs (moved, re-linked, replaced): before each write a
// file other than the one last read or written there is checked as at start,
// and one the loader would refuse is moved aside with one line before a fresh
// file is written. Temporary files that a killed run left are removed when
// the store opens. Main thread only, created after the QCoreApplication (the
// delayed write is a QTimer).
//
// A top-level dictionary is read member by member: a member that cannot be
// read is left out of the value (unreadableMembers() names it) and written
// back as it was when the key is set to a dictionary again, unless that sets
// the member itself. A top-level entry that cannot be read at all is left out
// and written back until its key is set or removed; loading says so in one
// line for all of them.
//
// The file lays out the top levels one member per line and writes anything
// deeper, and arrays of plain values, compact, so its size stays within a
// small multiple of the compact size of what it holds. A file the next start
// would refuse as larger than kMaxFileBytes is never written: it is written
// compact instead, and when even that is too large the file on disk stays as
// it was, the changes stay pending and one line says so.
class FilePreferences final : public Preferences {
public:
    static constexpr int kDefaultWriteDelayMs = 500;
    static constexpr int kFirstRetryDelayMs = 1000;
    static constexpr int kLongestRetryDelayMs = 60'000;
    static inline const QString kFileName = QStringLiteral("preferences.json");
    // Far beyond anything the app writes; a larger file is unreadable.
    static constexpr qint64 kMaxFileBytes = 8 << 20;

    // An empty directory means defaultDirectory().
    explicit FilePreferences(const QString& directory = QString(), int writeDelayMs = kDefaultWriteDelayMs);
    ~FilePreferences() override;

    // Equal values of the same kind, all the way down; QVariant's own == takes
    // true for 1 and does not tell NaN or -0.0 apart.
    static bool sameValue(const QVariant& a, const QVariant& b);

    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

    QVariant storedValue(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void removeValue(const QString& key) override;
    void removeDomain() override;
    void synchronize() override;
    bool hasEntry(const QString& key) const override;
    bool copyEntry(const QString& from, const QString& to) override;
    QStringList unreadableMembers(const QString& key) const override;

    // The delays between tries of a write that failed.
    void setRetryDelays(int firstMs, int longestMs);

    // $XDG_CONFIG_HOME/dovra when that is an absolute path, else ~/.config/dovra.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }
    QString filePath() const { return m_path; }
    // How many times the file has been replaced by this object.
    int fileWrites() const { return m_fileWrites; }
    // Changes not yet in the file.
    bool hasUnsavedChanges() const { return m_dirty; }
    // The delay before the next try of a failed write, 0 when none is due.
    int retryDelayMs() const { return m_retryDelayMs; }

private:
    using Json = OrderedJson;

    // What the loader makes of whatever sits at the path.
    struct Reading {
        enum class Status { missing, read, unreadable };
        Status status = Status::missing;
        Json root;
        QString problem;  // why it is unreadable, for the log line
    };
    // Identifies one version of a file: a file replaced, re-linked or edited differs.
    struct FileStamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };

    void load();
    Reading readFile() const;
    // The regular file the path leads to now, if any.
    std::optional<FileStamp> stampAtPath() const;
    // Before a write: a file at the path that this object did not read or write
    // last is moved aside when the loader would refuse it.
    void recheckFile();
    enum class When { atStart, beforeWrite };
    void moveAside(const QString& reason, When when);
    // Where writes go: the file itself, or the file a symbolic link at its path points to.
    QString writtenPath() const;
    void markDirty();
    // Adds to `entry`, the encoded new value of `key`, the members of the
    // stored dictionary that could not be read and that the new value does not set.
    void carryHiddenMembers(const QString& key, const QVariant& value, Json& entry);
    // Writes the file now; after a failure says so once and schedules a retry.
    void flush();
    enum class WriteResult { written, failed, tooLarge };
    // Anything but written leaves the file as it was, with the reason in `error`.
    WriteResult writeFile(QString& error);

    QString m_directory;
    QString m_path;
    QVariantMap m_values;
    // Every entry as the file holds it. A value set here is encoded once, when
    // set, so a write only lays the entries out; entries this version cannot
    // read (absent from m_values) are written back unchanged until their key is
    // set or removed.
    std::map<QString, Json> m_entries;
    // Per top-level dictionary, the members that could not be read, in file order.
    std::map<QString, QStringList> m_hiddenMembers;
    // The delayed write, or the next retry of a failed one.
    QTimer m_timer;
    int m_writeDelayMs;
    int m_firstRetryDelayMs = kFirstRetryDelayMs;
    int m_longestRetryDelayMs = kLongestRetryDelayMs;
    int m_retryDelayMs = 0;
    bool m_failureReported = false;
    bool m_dirty = false;
    // The file could be neither read nor moved aside: it must not be replaced.
    bool m_fileLocked = false;
    bool m_lockReported = false;
    // The file as this object last read or wrote it.
    std::optional<FileStamp> m_knownFile;
    int m_fileWrites = 0;
};

}  // namespace dovra
