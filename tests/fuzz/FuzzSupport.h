#pragma once

// Helpers shared by the fuzz targets. Each target is one source file defining
// LLVMFuzzerTestOneInput; it is built as a libFuzzer program with clang, and
// into the corpus replay that the normal build runs as tests.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

// A property of the code under test that must hold for every input.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace dovra::fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Timers and the event loop need an application object; made once per process.
inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "dovra-fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Reads a small file tree (a stand-in for part of /sys) from fuzz input and
// writes it under `root`. The input is a list of NUL-separated fields taken in
// pairs: a relative path, then the file's content; a path starting with "@"
// makes a symbolic link whose target is the content. Paths and links stay
// inside the tree; anything else is skipped.
class TreeInput {
public:
    static constexpr int kMaxEntries = 64;
    static constexpr qsizetype kMaxContent = 4096;

    static void write(const QString& root, const QByteArray& input) {
        const QList<QByteArray> fields = input.split('\0');
        for (qsizetype i = 0; i + 1 < fields.size() && i / 2 < kMaxEntries; i += 2)
            writeEntry(root, fields[i], fields[i + 1].left(kMaxContent));
    }

    // The input that write() turns into these entries; for seeds.
    static QByteArray encode(const QList<QPair<QByteArray, QByteArray>>& entries) {
        QByteArray out;
        for (const auto& [path, content] : entries) {
            out += path;
            out += '\0';
            out += content;
            out += '\0';
        }
        return out;
    }

private:
    static std::optional<QString> safeRelative(const QByteArray& path) {
        const QStringList parts = QString::fromUtf8(path).split(QLatin1Char('/'));
        if (parts.size() > 8) return std::nullopt;
        for (const QString& part : parts)
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
                part.size() > 64)
                return std::nullopt;
        return parts.join(QLatin1Char('/'));
    }

    static void writeEntry(const QString& root, QByteArray path, const QByteArray& content) {
        const bool link = path.startsWith('@');
        if (link) path.remove(0, 1);
        const auto relative = safeRelative(path);
        if (!relative) return;
        const QString full = root + QLatin1Char('/') + *relative;
        const QString parent = QFileInfo(full).path();
        if (!QDir().mkpath(parent)) return;
        if (link) {
            const QString target = QString::fromUtf8(content);
            if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) return;
            const QString resolved = QDir::cleanPath(parent + QLatin1Char('/') + target);
            if (!resolved.startsWith(root + QLatin1Char('/'))) return;
            QFile::link(target, full);
            return;
        }
        QFile file(full);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(content);
    }
};

}  // namespace dovra::fuzz
