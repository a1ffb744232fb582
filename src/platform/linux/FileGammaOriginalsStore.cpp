/*
 * Keeps each display's original gamma ramps in a JSON file of the form {"displays": [{"key",
 * "red", "green", "blue"}]}. load reads the file, moves a file that cannot be read aside, and logs
 * any entries it ignores. save and clear call load first unless it has already run, so a bad file
 * is moved out of the way rather than overwritten; if it could not be moved, m_fileLocked leaves
 * it untouched for good. takeOverLegacyFiles renames a file kept under the older fixed name to
 * this store's name while holding a folder lock.
 */
#include "platform/linux/FileGammaOriginalsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string_view>
#include <thread>

#include "core/JsonDocument.h"
#include "core/Log.h"
#include "platform/GammaRamp.h"
#include "platform/linux/FileSync.h"
#include "platform/linux/StateFile.h"
#include "platform/linux/XDisplayIdentity.h"

namespace dovra {

namespace {

using Json = OrderedJson;

// A channel of 16-bit levels; false when the value is anything else.
bool readChannel(const Json& json, std::vector<uint16_t>& levels) {
    // An empty array is rejected, so every kept channel has at least one level.
    if (!json.is_array() || json.empty()) return false;
    levels.clear();
    levels.reserve(json.size());
    for (const Json& v : json) {
        // A negative, fractional or above-65535 value discards the whole entry.
        if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xFFFF) return false;
        levels.push_back(uint16_t(v.get<uint64_t>()));
    }
    return true;
}

std::optional<GammaOriginalsStore::Entry> readEntry(const Json& item) {
    GammaOriginalsStore::Entry entry;
    const auto channel = [&item](const char* name, std::vector<uint16_t>& levels) {
        const auto it = item.find(name);
        return it != item.end() && readChannel(*it, levels);
    };
    if (!item.is_object()) return std::nullopt;
    const auto key = item.find("key");
    // Any missing or malformed field discards the whole entry; green and blue must each have
    // ramp.size() levels.
    if (key == item.end() || !key->is_string() || !channel("red", entry.ramp.red) ||
        !channel("green", entry.ramp.green) || !channel("blue", entry.ramp.blue) ||
        entry.ramp.green.size() != entry.ramp.size() || entry.ramp.blue.size() != entry.ramp.size())
        return std::nullopt;
    entry.displayKey = QString::fromStdString(key->get<std::string>());
    return entry;
}

// The first entry of each key: the file and save() list the newest first.
std::vector<GammaOriginalsStore::Entry> onePerKey(const std::vector<GammaOriginalsStore::Entry>& entries) {
    // Example: [A newest, B, A older] gives [A newest, B].
    std::vector<GammaOriginalsStore::Entry> out;
    std::set<QString> seen;
    for (const auto& entry : entries)
        if (seen.insert(entry.displayKey).second) out.push_back(entry);
    return out;
}

// Anything at the path, a symbolic link (even a dangling one) included.
bool somethingAt(const QString& path) {
    struct stat st {};
    // lstat looks at a link itself instead of following it, so a dangling link still counts as
    // something there.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// An exclusive lock on a folder for as long as the object lives; not held
// when the folder is missing or another holder keeps it for over a second.
class FolderLock {
public:
    // O_DIRECTORY makes the open fail on anything but a folder; any failed open, not only a
    // missing folder, leaves m_fd negative and reads as folderMissing.
    explicit FolderLock(const QString& directory)
        : m_fd(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Held by others only for two renames: a holder that never lets go is stopped or stuck.
        for (int attempt = 0; m_fd >= 0 && attempt < 100; ++attempt) {
            // LOCK_NB makes each try return at once instead of blocking.
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock() {
        // Closing the descriptor releases the flock.
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return m_held; }
    bool folderMissing() const { return m_fd < 0; }

private:
    int m_fd;
    bool m_held = false;
};

}  // namespace

// An empty directory falls back to defaultDirectory; cleanPath drops a trailing slash, so "/a/b/"
// gives m_path "/a/b/<fileName>" with one separator.
FileGammaOriginalsStore::FileGammaOriginalsStore(const QString& directory, const QString& fileName)
    : m_directory(QDir::cleanPath(directory.isEmpty() ? defaultDirectory() : directory)),
      m_path(m_directory + QLatin1Char('/') + fileName) {}

QString FileGammaOriginalsStore::fileNameFor(const XDisplayIdentity& display) {
    return QStringLiteral("gamma-originals-") + display.fileNameText() + QStringLiteral(".json");
}

bool FileGammaOriginalsStore::takeOverLegacyFiles(const FileGammaOriginalsStore& durable,
                                                  const FileGammaOriginalsStore* session) {
    // The durable store comes first and the session store, when given, last.
    std::vector<const FileGammaOriginalsStore*> stores{&durable};
    if (session) stores.push_back(session);
    const auto legacyPath = [](const FileGammaOriginalsStore* store) {
        return store->m_directory + QLatin1Char('/') + kLegacyFileName;
    };
    bool legacy = false;
    for (const FileGammaOriginalsStore* store : stores) {
        StateFile::removeStaleTemporaries(legacyPath(store));
        // somethingAt comes before the OR so it runs for every store, after that store's
        // temporaries are cleared.
        legacy = somethingAt(legacyPath(store)) || legacy;
    }
    if (!legacy) return false;
    // Runs that could each take one copy all lock the last folder (the session's).
    // Where it is missing it holds no old file: one rename is left, and that is atomic.
    const FolderLock lock(stores.back()->m_directory);
    // Without the lock another run may be taking the same file, so this one gives up; a missing
    // folder goes ahead because the rename that does not replace settles the race alone.
    if (!lock.held() && !lock.folderMissing()) return false;
    // A run that keeps originals of its own leaves the older ones to a run that keeps none.
    for (const FileGammaOriginalsStore* store : stores)
        if (somethingAt(store->m_path)) return false;
    bool taken = false;
    for (const FileGammaOriginalsStore* store : stores) {
        // The rename fails when the target already exists, so no run overwrites a file another has
        // taken; a failure just moves on to the next store.
        if (!StateFile::renameNoReplace(legacyPath(store), store->m_path)) continue;
        // Syncing the folder makes the rename itself durable.
        syncDirectory(store->m_directory);
        qCInfo(lcGamma) << "took over" << legacyPath(store) << "kept by an older version as" << store->m_path;
        taken = true;
    }
    return taken;
}

QString FileGammaOriginalsStore::defaultDirectory() {
    // Example: with XDG_STATE_HOME unset and the home folder /home/u, the result is
    // /home/u/.local/state/dovra.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative or empty value is invalid and must be ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/dovra"));
}

QString FileGammaOriginalsStore::sessionDirectory() {
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Never created here: it is the session's, made by the login manager.
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || !QFileInfo(base).isDir()) return {};
    return QDir::cleanPath(base + QStringLiteral("/dovra"));
}

std::optional<FileGammaOriginalsStore::Parsed> FileGammaOriginalsStore::parse(const QByteArray& text,
                                                                              QString* problem) {
    JsonParseError error = JsonParseError::none;
    // parseJson gets the text's length explicitly, so the bytes need no terminating zero.
    const auto root = parseJson(std::string_view(text.constData(), size_t(text.size())), {}, &error);
    if (!root) {
        if (problem)
            *problem = error == JsonParseError::tooDeep
                           ? QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth)
                           : QStringLiteral("not valid JSON");
        return std::nullopt;
    }
    // find is called only on an object; for anything else end() stands in and the next check
    // rejects it.
    const auto displays = root->is_object() ? root->find("displays") : root->end();
    if (!root->is_object() || displays == root->end() || !displays->is_array()) {
        if (problem) *problem = QStringLiteral("no list of displays");
        return std::nullopt;
    }
    Parsed parsed;
    std::set<QString> seen;
    // Unreadable entries are counted, implausible ones noted by key, and only the first plausible
    // entry of each key is kept, matching the newest-first order save writes.
    for (const Json& item : *displays) {
        auto entry = readEntry(item);
        if (!entry) {
            ++parsed.unreadable;
        } else if (!GammaRamp::isPlausibleOriginal(entry->ramp)) {
            parsed.implausibleKeys.append(entry->displayKey);
        } else if (seen.insert(entry->displayKey).second) {
            parsed.entries.push_back(std::move(*entry));
        }
    }
    return parsed;
}

std::vector<GammaOriginalsStore::Entry> FileGammaOriginalsStore::load() {
    // Set first so save and clear never load again, even when this load moves the file aside.
    m_checked = true;
    StateFile::removeStaleTemporaries(m_path);
    const StateFile::Contents contents = StateFile::read(m_path, kMaxFileBytes, StateFile::Links::refuse);
    if (contents.status == StateFile::Contents::Status::missing) return {};
    // A refused file is moved aside like one that does not parse.
    if (contents.status == StateFile::Contents::Status::refused) {
        moveAside(contents.problem);
        return {};
    }
    QString problem;
    auto parsed = parse(contents.data, &problem);
    if (!parsed) {
        // An empty file would parse as invalid JSON; "empty" names the case more plainly in the
        // log.
        moveAside(contents.data.isEmpty() ? QStringLiteral("empty") : problem);
        return {};
    }
    if (parsed->unreadable > 0)
        logLine(QStringLiteral("Ignoring %1 unreadable entries of %2").arg(parsed->unreadable).arg(m_path));
    if (!parsed->implausibleKeys.isEmpty())
        logLine(
            QStringLiteral("Ignoring the kept gamma ramps of %1 in %2: all zero, decreasing, flat or nearly "
                           "black; reading those screens instead")
                .arg(parsed->implausibleKeys.join(QStringLiteral(", ")), m_path));
    // Only plausible entries are returned; the file itself is not rewritten here.
    return std::move(parsed->entries);
}

void FileGammaOriginalsStore::moveAside(const QString& reason) {
    QString error;
    if (const auto target = StateFile::moveAside(m_path, &error)) {
        logLine(QStringLiteral("Gamma originals file %1 is unreadable (%2); moved it to %3")
                    .arg(m_path, reason, *target));
        return;
    }
    // Later save and clear calls see m_fileLocked and leave the file alone, so a file that could
    // be neither read nor moved is never overwritten.
    m_fileLocked = true;
    logLine(QStringLiteral("Gamma originals file %1 is unreadable (%2) and could not be moved aside (%3); "
                           "leaving it untouched")
                .arg(m_path, reason, error));
}

bool FileGammaOriginalsStore::save(const std::vector<Entry>& entries) {
    // A bad file is moved out of the way first, never replaced.
    if (!m_checked) load();
    if (m_fileLocked) return false;
    Json displays = Json::array();
    for (const Entry& entry : onePerKey(entries)) {
        Json item = Json::object();
        item["key"] = entry.displayKey.toStdString();
        item["red"] = entry.ramp.red;
        item["green"] = entry.ramp.green;
        item["blue"] = entry.ramp.blue;
        displays.push_back(std::move(item));
    }
    Json root = Json::object();
    root["displays"] = std::move(displays);
    // The size check keeps anything written within what load will read back.
    const std::string text = root.dump() + "\n";
    if (qint64(text.size()) > kMaxFileBytes) {
        qCWarning(lcGamma) << "not keeping" << entries.size() << "ramps: larger than a file is read back";
        return false;
    }
    QString error;
    // fromRawData wraps the text without copying; `text` lives past the call.
    if (!StateFile::replace(m_path, QByteArray::fromRawData(text.data(), qsizetype(text.size())), &error)) {
        qCWarning(lcGamma) << "cannot write" << m_path << error;
        return false;
    }
    return true;
}

void FileGammaOriginalsStore::clear() {
    if (!m_checked) load();
    if (m_fileLocked) return;
    // A link there is removed itself, never its target.
    if (QFile::remove(m_path)) syncDirectory(m_directory);
}

}  // namespace dovra
