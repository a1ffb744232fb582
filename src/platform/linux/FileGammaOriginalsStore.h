#pragma once

#include <QString>

#include "platform/GammaOriginalsStore.h"

namespace dovra {

// The original ramps in one JSON file, by default
// $XDG_STATE_HOME/dovra/gamma-originals.json (directory 0700, file 0600):
// {"displays":[{"key":"<persistent key>","red":[...],"green":[...],"blue":[...]}]}
// with the 16-bit levels of each channel. The file is replaced atomically and
// flushed before the rename, so a kill at any moment leaves the old file or the
// new one whole; it exists only while some display may show our own output.
class FileGammaOriginalsStore final : public GammaOriginalsStore {
public:
    static inline const QString kFileName = QStringLiteral("gamma-originals.json");

    // An empty directory means defaultDirectory().
    explicit FileGammaOriginalsStore(const QString& directory = QString());

    std::vector<Entry> load() override;
    bool save(const std::vector<Entry>& entries) override;
    void clear() override;

    // $XDG_STATE_HOME/dovra when that is an absolute path, else ~/.local/state/dovra.
    static QString defaultDirectory();
    QString filePath() const { return m_path; }

private:
    QString m_directory;
    QString m_path;
};

}  // namespace dovra
