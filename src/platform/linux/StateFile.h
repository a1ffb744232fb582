#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace dovra {

// One of Dovra's own files in a folder the user owns (the preferences, the
// kept gamma ramps, crash reports). Anything can sit at such a path: a
// symbolic link, a FIFO, a device, a directory, a file of any size. Reading
// never blocks on it and accepts only a regular file of bounded size; a file
// that is refused is moved aside, never overwritten or deleted.
class StateFile {
public:
    enum class Links { follow, refuse };

    struct Contents {
        enum class Status { read, missing, refused };
        Status status = Status::missing;
        QByteArray data;
        QString problem;  // why it was refused, for a log line
        // Refused although a regular file (too large, or a read error).
        bool regularFile = false;
    };

    // The file's bytes when it is a regular file of at most `maxBytes`. Opened
    // without blocking (a FIFO or a device is refused after fstat, not waited
    // on); with Links::refuse a symbolic link at `path` is refused too.
    static Contents read(const QString& path, qint64 maxBytes, Links links);

    static constexpr unsigned kPrivateMode = 0600;

    // Replaces the file at `path` by `data` (with `permissions`, 0600 unless
    // told): a temporary file beside it, flushed before it is renamed over
    // `path`, then the folder flushed, so a kill at any moment leaves the old
    // file or the new one whole. A symbolic link at `path` is replaced itself,
    // never written through. The folder is created (0700) when missing. False
    // with the reason in `error`.
    static bool replace(const QString& path, const QByteArray& data, QString* error,
                        unsigned permissions = kPrivateMode);

    // Renames the file to "<path>.unreadable-<yyyyMMdd-HHmmss>[-n]", never over
    // an existing file. The new path, or nothing with the reason in `error`.
    static std::optional<QString> moveAside(const QString& path, QString* error);

    // Renames `from` to `to` unless something is at `to` already (a symbolic
    // link at `from` is moved itself). False with errno telling why.
    static bool renameNoReplace(const QString& from, const QString& to);

    // Removes the temporary files that replace() left beside `path` when its
    // process was killed before the rename: those of processes no longer
    // running, and of this one (it has no write under way while this runs).
    static void removeStaleTemporaries(const QString& path);

    // Whether the process `pid` named in a file may still be writing it: it
    // runs and is not this process.
    static bool ownedByOtherProcess(qint64 pid);
};

}  // namespace dovra
