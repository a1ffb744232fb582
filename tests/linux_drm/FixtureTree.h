/*
 * Test helpers over throw-away directories. FixtureTree creates directories, files and symbolic
 * links under a fresh temporary root that is deleted with the object, and it turns every failed
 * step into a gtest failure. readEdidFixture loads a monitor dump from the fixtures directory set
 * at build time, or returns an empty array if the file cannot be opened.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace dovra::test {

// A throw-away directory tree standing in for /sys or /dev.
class FixtureTree {
public:
    FixtureTree() { EXPECT_TRUE(dir_.isValid()); }

    QString root() const { return dir_.path(); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }

    void mkdir(const QString& relative) const {
        EXPECT_TRUE(QDir().mkpath(path(relative))) << relative.toStdString();
    }

    void write(const QString& relative, const QByteArray& bytes) const {
        // Parents are made first, so a nested path needs no separate mkdir.
        mkdir(QFileInfo(relative).path());
        QFile file(path(relative));
        // ASSERT inside a void helper returns from the helper only; the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relative.toStdString();
        file.write(bytes);
    }

    QByteArray read(const QString& relative) const {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A link at `relative` to `target` (relative targets stay relative, as in sysfs).
    void symlink(const QString& relative, const QString& target) const {
        mkdir(QFileInfo(relative).path());
        std::error_code error;
        std::filesystem::create_symlink(target.toStdString(), path(relative).toStdString(), error);
        EXPECT_FALSE(error) << error.message();
    }

private:
    QTemporaryDir dir_;
};

inline QByteArray readEdidFixture(const char* name) {
    QFile file(QStringLiteral(DOVRA_FIXTURES_DIR "/edid/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace dovra::test
