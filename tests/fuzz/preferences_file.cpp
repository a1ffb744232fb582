// The preferences file loader: whatever the file holds, the store starts; a
// file it keeps is rewritten within a few times the compact size of what it
// holds, reads back the same, and rewrites to the same bytes.

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "core/JsonDocument.h"
#include "platform/linux/FilePreferences.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr size_t kGrowthFactor = 8;
constexpr size_t kGrowthAllowance = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dovra::fuzz::ensureApplication();
    QTemporaryDir dir;
    if (!dir.isValid()) return 0;
    const QString path = dir.filePath(dovra::FilePreferences::kFileName);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    auto prefs = std::make_unique<dovra::FilePreferences>(dir.path());
    if (!QFile::exists(path)) return 0;  // unreadable: moved aside, nothing more to check
    const QString marker = QStringLiteral("dovra.fuzz.marker");
    prefs->setBool(marker, true);
    prefs->removeValue(marker);
    prefs->synchronize();
    FUZZ_CHECK(!prefs->hasUnsavedChanges());

    const QByteArray rewritten = readAll(path);
    const auto held = dovra::parseJson(std::string_view(rewritten.constData(), size_t(rewritten.size())));
    FUZZ_CHECK(held.has_value() && held->is_object());
    FUZZ_CHECK(size_t(rewritten.size()) <= kGrowthFactor * held->dump().size() + kGrowthAllowance);

    dovra::FilePreferences reopened(dir.path());
    FUZZ_CHECK(QFile::exists(path));
    for (auto it = held->begin(); it != held->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        FUZZ_CHECK(reopened.hasEntry(key) && prefs->hasEntry(key));
        FUZZ_CHECK(dovra::FilePreferences::sameValue(reopened.storedValue(key), prefs->storedValue(key)));
    }
    reopened.setBool(marker, true);
    reopened.removeValue(marker);
    reopened.synchronize();
    FUZZ_CHECK(readAll(path) == rewritten);
    return 0;
}
