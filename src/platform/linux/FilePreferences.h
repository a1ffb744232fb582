#pragma once

#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <map>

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
// Writes change memory at once; the file is replaced atomically (temporary file
// in the same directory, fsync, rename, fsync of the directory) at most
// `writeDelayMs` after the first unsaved change, at synchronize() and when the
// object is destroyed. A file that cannot be read is moved aside under a dated
// name and never overwritten; the store then starts empty. Main thread only,
// created after the QCoreApplication (the delayed write is a QTimer).
class FilePreferences final : public Preferences {
public:
    static constexpr int kDefaultWriteDelayMs = 500;
    static inline const QString kFileName = QStringLiteral("preferences.json");

    // An empty directory means defaultDirectory().
    explicit FilePreferences(const QString& directory = QString(), int writeDelayMs = kDefaultWriteDelayMs);
    ~FilePreferences() override;

    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

    QVariant storedValue(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void removeValue(const QString& key) override;
    void removeDomain() override;
    void synchronize() override;

    // $XDG_CONFIG_HOME/dovra when that is an absolute path, else ~/.config/dovra.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }
    QString filePath() const { return m_path; }
    // How many times the file has been replaced by this object.
    int fileWrites() const { return m_fileWrites; }
    // Changes not yet in the file.
    bool hasUnsavedChanges() const { return m_dirty; }

private:
    using Json = nlohmann::ordered_json;

    void load();
    void moveAside(const QString& reason);
    void markDirty();
    bool writeFile();

    QString m_directory;
    QString m_path;
    QVariantMap m_values;
    // Entries of the file this version cannot read, written back unchanged
    // until their key is set or removed.
    std::map<QString, Json> m_unreadable;
    QTimer m_timer;
    bool m_dirty = false;
    // The file could be neither read nor moved aside: it must not be replaced.
    bool m_fileLocked = false;
    int m_fileWrites = 0;
};

}  // namespace dovra
