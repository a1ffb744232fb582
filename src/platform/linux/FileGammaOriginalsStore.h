#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/GammaOriginalsStore.h"

namespace dovra {

class XDisplayIdentity;

// The original ramps of one X display's screens in one JSON file, by default
// $XDG_STATE_HOME/dovra/gamma-originals-<display>.json, and the same file
// under sessionDirectory() (directory 0700, file 0600):
// {"displays":[{"key":"<persistent key>","red":[...],"green":[...],"blue":[...]}]}
// with the 16-bit levels of each channel, newest first, one entry per key. The
// file is replaced atomically and flushed before the rename, so a kill at any
// moment leaves the old file or the new one whole; it exists only while some
// display may show our own output. Each X display has a file of its own: the
// persistent keys are the same on two servers that show one monitor model.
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
    // The one file of older versions, whatever display they ran on.
    static inline const QString kLegacyFileName = QStringLiteral("gamma-originals.json");
    // Dozens of displays with 4096-level ramps fit; nothing real comes near it.
    static constexpr qint64 kMaxFileBytes = 4 << 20;

    // "gamma-originals-<display>.json", the display as a file name allows.
    static QString fileNameFor(const XDisplayIdentity& display);

    // The file `fileName` in `directory`; an empty directory means defaultDirectory().
    FileGammaOriginalsStore(const QString& directory, const QString& fileName);

    std::vector<Entry> load() override;
    bool save(const std::vector<Entry>& entries) override;
    void clear() override;

    // $XDG_STATE_HOME/dovra when that is an absolute path, else ~/.local/state/dovra.
    static QString defaultDirectory();
    // $XDG_RUNTIME_DIR/dovra, the copy that lives as long as the session; empty
    // when XDG_RUNTIME_DIR is unset, relative or no existing directory.
    static QString sessionDirectory();
    QString filePath() const { return m_path; }

    // Moves what an older version kept (kLegacyFileName beside each store's
    // file) to the stores' own names, so that exactly one run takes it over:
    // the first to start that keeps no originals of its own. The renames never
    // replace a file, and both happen under a lock on the session folder (the
    // durable one's without a session store), so two runs starting at once
    // cannot take one copy each. True when something was taken.
    static bool takeOverLegacyFiles(const FileGammaOriginalsStore& durable,
                                    const FileGammaOriginalsStore* session);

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
