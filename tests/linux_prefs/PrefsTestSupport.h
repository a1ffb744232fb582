/*
 * Shared helpers for the preference-store tests, built on Qt file classes, POSIX stat and geteuid,
 * and GoogleTest assertions. readAll and writeAll move whole files in and out of byte arrays, and
 * entriesOf lists a folder's files so tests can spot moved-aside copies. modeOf and runningAsRoot
 * support the permission checks. sameValue compares QVariant trees by kind as well as by value, so
 * a wrong type does not pass.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace dovra::test {

// A file that cannot be opened gives an empty array, so a missing file and an empty one read the
// same here.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT returns only from this helper, not from the calling test, though the failure
    // is still recorded; Truncate drops any earlier content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Permission bits of a path, or -1 when it does not exist.
inline int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits that st_mode also holds: a regular 0600 file gives 0600.
    return int(st.st_mode & 07777);
}

// Permission checks mean nothing to root.
inline bool runningAsRoot() { return ::geteuid() == 0; }

inline QStringList entriesOf(const QString& dir) {
    // Hidden and System bring in dot-files and entries such as broken symlinks; folders are left
    // out and names come sorted.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Same kind and same value, all the way down: QVariant's == takes true for 1.
inline ::testing::AssertionResult sameValue(const QVariant& a, const QVariant& b) {
    if (a.typeId() != b.typeId())
        return ::testing::AssertionFailure() << "kind " << (a.typeName() ? a.typeName() : "invalid") << " vs "
                                             << (b.typeName() ? b.typeName() : "invalid");
    // NaN is taken as equal to NaN here, which plain == on doubles would reject.
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        if ((std::isnan(x) && std::isnan(y)) || x == y) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << x << " vs " << y;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // QVariantMap keys come sorted, so the two key lists compare without regard to the order
        // of insertion.
        if (ma.keys() != mb.keys())
            return ::testing::AssertionFailure() << "keys " << ma.keys().join(',').toStdString() << " vs "
                                                 << mb.keys().join(',').toStdString();
        for (auto it = ma.begin(); it != ma.end(); ++it) {
            auto inner = sameValue(it.value(), mb.value(it.key()));
            // Each level adds its key to the failure message, so a nested mismatch shows where it
            // happened.
            if (!inner) return inner << " at " << it.key().toStdString();
        }
        return ::testing::AssertionSuccess();
    }
    // QVariant == is used only after the kinds match, and a failure prints both the text and the
    // hex bytes of each value.
    if (a == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << a.toString().toStdString() << " / " << a.toByteArray().toHex().toStdString() << " vs "
           << b.toString().toStdString() << " / " << b.toByteArray().toHex().toStdString();
}

}  // namespace dovra::test
