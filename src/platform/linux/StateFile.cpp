/*
 * Reads and writes small state files with plain POSIX calls. read() bounds the size and tells a
 * missing file from a refused one; replace() writes a temporary beside the target and renames it
 * over the target. moveAside() renames an unreadable file to a timestamped name no file has yet,
 * and removeStaleTemporaries() deletes temporaries that replace() left behind in processes no
 * longer running.
 */
#include "platform/linux/StateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/linux/FileSync.h"

namespace dovra {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a directory");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// mkpath creates the parents, mkdir makes the last directory itself with mode 0700, and EEXIST
// covers a directory created meanwhile by someone else.
bool ensureDirectory(const QString& directory, QString* error) {
    if (QFileInfo::exists(directory)) return true;
    QDir().mkpath(QFileInfo(directory).path());
    if (::mkdir(QFile::encodeName(directory).constData(), 0700) == 0 || errno == EEXIST) return true;
    if (error) *error = QStringLiteral("cannot create %1: %2").arg(directory, errnoText(errno));
    return false;
}

// "<name>.tmp-<pid>-" : the start of every temporary file replace() makes for `name`.
QString temporaryPrefix(const QString& name, qint64 pid) {
    return name + QStringLiteral(".tmp-%1-").arg(pid);
}

// Partial writes continue from where they stopped and EINTR retries; a write returning 0 counts as
// failure so the loop cannot spin.
bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

// O_NONBLOCK keeps the open from hanging on a FIFO, which fstat then refuses. A missing file
// returns the contents as constructed, with no problem text.
StateFile::Contents StateFile::read(const QString& path, qint64 maxBytes, Links links) {
    Contents contents;
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    Descriptor file{::open(QFile::encodeName(path).constData(), flags)};
    if (file.fd < 0) {
        const int error = errno;
        // ENOTDIR: a folder on the way is a file, so there is no such file either.
        if (error == ENOENT || error == ENOTDIR) return contents;
        contents.status = Contents::Status::refused;
        contents.problem = error == ELOOP && links == Links::refuse
                               ? QStringLiteral("a symbolic link")
                               : QStringLiteral("cannot be opened: %1").arg(errnoText(error));
        return contents;
    }
    // Set before the checks so that every early return below reports refused.
    contents.status = Contents::Status::refused;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        contents.problem = QStringLiteral("cannot be read: %1").arg(errnoText(errno));
        return contents;
    }
    if (!S_ISREG(st.st_mode)) {
        contents.problem = kindOf(st.st_mode);
        return contents;
    }
    contents.regularFile = true;
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    if (st.st_size > maxBytes) {
        contents.problem = tooLarge;
        return contents;
    }
    // Up to one byte past the bound, so a file that grew since fstat is caught too.
    QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    // Example: a 10-byte file with maxBytes 100 gets an 11-byte buffer; if it has grown to 11
    // bytes, the full buffer grows to min(11*2+4096, 101) = 101, and filling all 101 trips the
    // size check. A file of exactly maxBytes fits, since the buffer is one byte longer.
    for (;;) {
        if (used == data.size()) {
            if (used > maxBytes) {
                contents.problem = tooLarge;
                return contents;
            }
            data.resize(std::min<qsizetype>(used * 2 + 4096, qsizetype(maxBytes) + 1));
        }
        const ssize_t n = ::read(file.fd, data.data() + used, size_t(data.size() - used));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            contents.problem = QStringLiteral("cannot be read: %1").arg(errnoText(errno));
            return contents;
        }
        if (n == 0) break;
        used += n;
    }
    data.resize(used);
    contents.status = Contents::Status::read;
    contents.data = std::move(data);
    return contents;
}

bool StateFile::replace(const QString& path, const QByteArray& data, QString* error, unsigned permissions) {
    const QFileInfo target(path);
    const QString directory = target.path();
    if (!ensureDirectory(directory, error)) return false;
    // mkostemp replaces the trailing XXXXXX with six letters or digits, the shape
    // removeStaleTemporaries() matches; fchmod then sets only the permission bits on the file
    // mkostemp made.
    QByteArray temporary =
        QFile::encodeName(directory + QLatin1Char('/') + temporaryPrefix(target.fileName(), ::getpid())) +
        "XXXXXX";
    Descriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (file.fd < 0) {
        if (error) *error = QStringLiteral("cannot create a file in %1: %2").arg(directory, errnoText(errno));
        return false;
    }
    ::fchmod(file.fd, mode_t(permissions & 0777));
    // On disk before the rename, so a crash leaves the old file or the new one whole.
    if (!writeAll(file.fd, data) || ::fsync(file.fd) != 0 ||
        ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is turned into text before unlink can change it.
        if (error) *error = errnoText(errno);
        ::unlink(temporary.constData());
        return false;
    }
    syncDirectory(directory);
    return true;
}

// Never overwrites `to`. When the file system rejects RENAME_NOREPLACE (EINVAL) or renameat2 is
// missing (ENOSYS), link plus unlink does the same; any failure leaves errno, such as EEXIST, for
// moveAside().
bool StateFile::renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link() refuses an existing target too.
    if (::link(source.constData(), target.constData()) != 0) return false;
    ::unlink(source.constData());
    return true;
}

// Tries base, then base-2 up to base-100; only EEXIST moves on to the next name, any other error
// stops at once, and after 100 taken names the reported error is EEXIST's text.
std::optional<QString> StateFile::moveAside(const QString& path, QString* error) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    int failure = 0;
    for (int n = 1; n <= 100; ++n) {
        const QString target = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        if (renameNoReplace(path, target)) {
            syncDirectory(QFileInfo(path).path());
            return target;
        }
        failure = errno;
        if (failure != EEXIST) break;
    }
    if (error) *error = errnoText(failure);
    return std::nullopt;
}

// The glob only narrows the listing; the pattern demands the exact shape replace() makes, with 1
// to 10 pid digits, so toLongLong cannot overflow. Temporaries of dead processes and of this
// process itself are removed, since ownedByOtherProcess() is false for both.
void StateFile::removeStaleTemporaries(const QString& path) {
    const QFileInfo target(path);
    const QString name = target.fileName();
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(name) +
                                     QStringLiteral(R"(\.tmp-(\d{1,10})-[A-Za-z0-9]{6}$)"));
    const QDir directory(target.path());
    bool removed = false;
    for (const QString& entry :
         directory.entryList({name + QStringLiteral(".tmp-*")}, QDir::Files | QDir::System | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(entry);
        if (!match.hasMatch() || ownedByOtherProcess(match.captured(1).toLongLong())) continue;
        removed = ::unlink(QFile::encodeName(directory.filePath(entry)).constData()) == 0 || removed;
    }
    if (removed) syncDirectory(target.path());
}

// Pids beyond pid_t's range are ruled out before the cast, which would otherwise wrap; kill with
// signal 0 only probes for the process.
bool StateFile::ownedByOtherProcess(qint64 pid) {
    if (pid <= 0 || pid == ::getpid() || pid > std::numeric_limits<pid_t>::max()) return false;
    // EPERM: it runs under another user; only ESRCH says it is gone.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace dovra
