#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/GammaOriginalsStore.h"

namespace dovra {

// The original ramps in one JSON file, by default
// $XDG_STATE_HOME/dovra/gamma-originals.json, and the same file under
// sessionDirectory() (directory 0700, file 0600):
// {"displays":[{"key":"<persistent key>","red":[...],"green":[...],"blue":[...]}]}
// with the 16-bit levels of each channel, newest first, one entry per key. The
// file is replaced atomically and flushed before the rename, so a kill at any
// moment leaves the old file or the new one whole; it exists only while some
// display may show our own output.
//
// The file is Dovra's own: a symbolic link at its path is never followed (the
// rename replaces the link itself), and anything that is not a regular file
// of at most kMaxFileBytes, or not a readable list of displays, is moved aside
// with one line and never overwritten or deleted, so the calibration it may
// hold can still be recovered. Entries that are unreadable or implausible
// (GammaRamp::isPlausibleOriginal) are left out with one line: the screen is
// read instead.
class FileGammaOriginalsStore final : public GammaOriginalsStore {
public:
    static inline const QString kFileName = QStringLiteral("gamma-originals.json");
    // Dozens of displays with 4096-level ramps fit; nothing real comes near it.
    static constexpr qint64 kMaxFileBytes = 4 << 20;

    // An empty directory means defaultDirectory().
    explicit FileGammaOriginalsStore(const QString& directory = QString());

    std::vector<Entry> load() override;
    bool save(const std::vector<Entry>& entries) override;
    void clear() override;

    // $XDG_STATE_HOME/dovra when that is an absolute path, else ~/.local/state/dovra.
    static QString defaultDirectory();
    // $XDG_RUNTIME_DIR/dovra, the copy that lives as long as the session; empty
    // when XDG_RUNTIME_DIR is unset, relative or no existing directory.
    static QString sessionDirectory();
    QString filePath() const { return m_path; }

    // The entries of a file's text, or nothing with the reason when the text is
    // not a list of displays. Unreadable and implausible entries and repeated
    // keys after the first are left out and counted.
    struct Parsed {
        std::vector<Entry> entries;
        int unreadable = 0;
        QStringList implausibleKeys;
    };
    static std::optional<Parsed> parse(const QByteArray& text, QString* problem);

private:
    void moveAside(const QString& reason);

    QString m_directory;
    QString m_path;
    // The file has been looked at by this object: a bad one is out of the way.
    bool m_checked = false;
    // A bad file that could not be moved aside: left untouched.
    bool m_fileLocked = false;
};

}  // namespace dovra
