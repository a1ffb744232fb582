// The kept gamma ramps loader: whatever the file holds, loading ends; what it
// gives are plausible ramps, one per display key; a file it keeps reads back
// the same once saved, and a file it refuses is moved aside unchanged.

#include <QDir>
#include <QTemporaryDir>

#include <set>

#include "FuzzSupport.h"
#include "platform/GammaRamp.h"
#include "platform/linux/FileGammaOriginalsStore.h"

namespace {
const QString kFileName = QStringLiteral("gamma-originals-:0.json");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTemporaryDir dir;
    if (!dir.isValid()) return 0;
    dovra::FileGammaOriginalsStore store(dir.path(), kFileName);
    const QByteArray input = dovra::fuzz::bytesOf(data, size);
    {
        QFile file(store.filePath());
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(input);
    }

    const auto entries = store.load();
    std::set<QString> keys;
    for (const auto& entry : entries) {
        FUZZ_CHECK(dovra::GammaRamp::isPlausibleOriginal(entry.ramp));
        FUZZ_CHECK(keys.insert(entry.displayKey).second);
    }
    if (!QFile::exists(store.filePath())) {
        const QStringList moved = QDir(dir.path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
        FUZZ_CHECK(moved.size() == 1 && entries.empty());
        QFile file(dir.filePath(moved.first()));
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == input);
        return 0;
    }
    if (entries.empty()) return 0;
    FUZZ_CHECK(store.save(entries));
    FUZZ_CHECK(dovra::FileGammaOriginalsStore(dir.path(), kFileName).load() == entries);
    return 0;
}
