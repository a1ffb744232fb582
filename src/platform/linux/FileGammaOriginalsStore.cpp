#include "platform/linux/FileGammaOriginalsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.h"
#include "platform/linux/FileSync.h"

namespace dovra {

namespace {

using Json = nlohmann::ordered_json;

// A channel of 16-bit levels; false when the value is anything else.
bool readChannel(const Json& json, std::vector<uint16_t>& levels) {
    if (!json.is_array() || json.empty()) return false;
    levels.clear();
    levels.reserve(json.size());
    for (const Json& v : json) {
        if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xFFFF) return false;
        levels.push_back(uint16_t(v.get<uint64_t>()));
    }
    return true;
}

}  // namespace

FileGammaOriginalsStore::FileGammaOriginalsStore(const QString& directory)
    : m_directory(QDir::cleanPath(directory.isEmpty() ? defaultDirectory() : directory)),
      m_path(m_directory + QLatin1Char('/') + kFileName) {}

QString FileGammaOriginalsStore::defaultDirectory() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative or empty value is invalid and must be ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/dovra"));
}

std::vector<GammaOriginalsStore::Entry> FileGammaOriginalsStore::load() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("displays") ||
        !root["displays"].is_array()) {
        qCWarning(lcGamma) << "ignoring unreadable" << m_path;
        return {};
    }
    std::vector<Entry> entries;
    for (const Json& item : root["displays"]) {
        Entry entry;
        const bool ok = item.is_object() && item.contains("key") && item["key"].is_string() &&
                        item.contains("red") && readChannel(item["red"], entry.ramp.red) &&
                        item.contains("green") && readChannel(item["green"], entry.ramp.green) &&
                        item.contains("blue") && readChannel(item["blue"], entry.ramp.blue) &&
                        entry.ramp.green.size() == entry.ramp.size() &&
                        entry.ramp.blue.size() == entry.ramp.size();
        if (!ok) {
            qCWarning(lcGamma) << "ignoring an unreadable entry of" << m_path;
            continue;
        }
        entry.displayKey = QString::fromStdString(item["key"].get<std::string>());
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool FileGammaOriginalsStore::save(const std::vector<Entry>& entries) {
    if (!QFileInfo::exists(m_directory)) {
        QDir().mkpath(QFileInfo(m_directory).path());
        if (::mkdir(QFile::encodeName(m_directory).constData(), 0700) != 0 && errno != EEXIST) {
            qCWarning(lcGamma) << "cannot create" << m_directory << std::strerror(errno);
            return false;
        }
    }
    Json displays = Json::array();
    for (const Entry& entry : entries) {
        Json item = Json::object();
        item["key"] = entry.displayKey.toStdString();
        item["red"] = entry.ramp.red;
        item["green"] = entry.ramp.green;
        item["blue"] = entry.ramp.blue;
        displays.push_back(std::move(item));
    }
    Json root = Json::object();
    root["displays"] = std::move(displays);
    const std::string text = root.dump() + "\n";

    // QSaveFile writes a temporary file beside the target and renames it over on commit.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcGamma) << "cannot write" << m_path << file.errorString();
        return false;
    }
    ::fchmod(file.handle(), 0600);
    file.write(text.data(), qint64(text.size()));
    // On disk before the rename: a crash right after must still find the originals.
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        qCWarning(lcGamma) << "cannot flush" << m_path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcGamma) << "cannot replace" << m_path << file.errorString();
        return false;
    }
    syncDirectory(m_directory);
    return true;
}

void FileGammaOriginalsStore::clear() {
    if (QFile::remove(m_path)) syncDirectory(m_directory);
}

}  // namespace dovra
