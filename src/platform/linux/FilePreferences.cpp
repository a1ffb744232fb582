#include "platform/linux/FilePreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/Log.h"
#include "platform/linux/StateFile.h"

namespace dovra {

namespace {

using Json = nlohmann::ordered_json;

const char* const kTagJson = "json";
const char* const kTagBytes = "bytes";
const char* const kTagBase64 = "base64";
const char* const kTagDict = "dict";
const char* const kTagDouble = "double";

std::string utf8(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

QVariant integerVariant(quint64 u) {
    if (u <= quint64(std::numeric_limits<qint64>::max())) return QVariant(qint64(u));
    return QVariant(qulonglong(u));
}

// Each dictionary level takes two levels of the file ({"dict": {...}}) below the
// top-level object, so this many fit within the depth a reload accepts.
constexpr int kMaxDictionaryDepth = (kMaxJsonDepth - 1) / 2;

// The value in the form a reload gives back (integers as qint64, dictionaries
// as QVariantMap), or nothing for kinds the file cannot hold and dictionaries
// nested deeper than it reads back.
std::optional<QVariant> normalised(const QVariant& v, int dictionaryDepth = 0) {
    switch (v.typeId()) {
        case QMetaType::Bool: return QVariant(v.toBool());
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong: return QVariant(qint64(v.toLongLong()));
        case QMetaType::ULong:
        case QMetaType::ULongLong: return integerVariant(v.toULongLong());
        case QMetaType::Float:
        case QMetaType::Double: return QVariant(v.toDouble());
        case QMetaType::QString: return v;
        case QMetaType::QByteArray: return v;
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            if (dictionaryDepth >= kMaxDictionaryDepth) return std::nullopt;
            QVariantMap out;
            const QVariantMap in = v.toMap();
            for (auto it = in.begin(); it != in.end(); ++it) {
                auto inner = normalised(it.value(), dictionaryDepth + 1);
                if (!inner) return std::nullopt;
                out.insert(it.key(), *inner);
            }
            return QVariant(out);
        }
        default: return std::nullopt;
    }
}

using Members = Json::object_t::Container;

// Appends a member whose key the object does not hold yet. The ordered map's
// own insert searches every key first, which is quadratic for wide objects.
void appendMember(Json& object, std::string key, Json value) {
    object.get_ref<Json::object_t&>().Members::emplace_back(std::move(key), std::move(value));
}

Json tagged(const char* tag, Json payload) {
    Json o = Json::object();
    appendMember(o, tag, std::move(payload));
    return o;
}

bool isValidUtf8(const std::string& s) {
    try {
        (void)Json(s).dump();
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

Json encodeBytes(const QByteArray& bytes) {
    std::string s(bytes.constData(), size_t(bytes.size()));
    // Compact JSON text goes in as JSON, provided it reads back byte for byte
    // and, below the top-level object and the tag, within the depth a reload
    // accepts. JSON text is valid UTF-8, so only other bytes need the check.
    JsonParseOptions options;
    options.maxDepth = kMaxJsonDepth - 2;
    auto parsed = parseJson(s, options);
    if (parsed && parsed->dump() == s) return tagged(kTagJson, std::move(*parsed));
    if (!isValidUtf8(s)) return tagged(kTagBase64, bytes.toBase64().toStdString());
    return tagged(kTagBytes, std::move(s));
}

Json encode(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool: return Json(v.toBool());
        case QMetaType::LongLong: return Json(std::int64_t(v.toLongLong()));
        case QMetaType::ULongLong: return Json(std::uint64_t(v.toULongLong()));
        case QMetaType::Double: {
            const double d = v.toDouble();
            if (std::isfinite(d)) return Json(d);
            return tagged(kTagDouble, std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf");
        }
        case QMetaType::QString: return Json(utf8(v.toString()));
        case QMetaType::QByteArray: return encodeBytes(v.toByteArray());
        case QMetaType::QVariantMap: {
            Json o = Json::object();
            const QVariantMap m = v.toMap();
            for (auto it = m.begin(); it != m.end(); ++it)
                appendMember(o, utf8(it.key()), encode(it.value()));
            return tagged(kTagDict, std::move(o));
        }
        default: return Json();  // normalised() admits nothing else
    }
}

std::optional<QVariant> decode(const Json& j) {
    switch (j.type()) {
        case Json::value_t::boolean: return QVariant(j.get<bool>());
        case Json::value_t::number_integer: return QVariant(qint64(j.get<std::int64_t>()));
        case Json::value_t::number_unsigned: return integerVariant(j.get<std::uint64_t>());
        case Json::value_t::number_float: return QVariant(j.get<double>());
        case Json::value_t::string: return QVariant(QString::fromStdString(j.get_ref<const std::string&>()));
        case Json::value_t::object: break;
        default: return std::nullopt;
    }
    if (j.size() != 1) return std::nullopt;
    const auto member = j.begin();
    const std::string& tag = member.key();
    const Json& payload = member.value();
    if (tag == kTagJson) {
        const std::string s = payload.dump();
        return QVariant(QByteArray(s.data(), qsizetype(s.size())));
    }
    if (tag == kTagBytes && payload.is_string()) {
        const auto& s = payload.get_ref<const std::string&>();
        return QVariant(QByteArray(s.data(), qsizetype(s.size())));
    }
    if (tag == kTagBase64 && payload.is_string()) {
        auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(payload.get<std::string>()),
                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (!result) return std::nullopt;
        return QVariant(*result);
    }
    if (tag == kTagDict && payload.is_object()) {
        QVariantMap m;
        for (const auto& [key, inner] : payload.items()) {
            auto value = decode(inner);
            if (!value) return std::nullopt;
            // Written in key order, so the hint makes each insert constant time.
            m.insert(m.cend(), QString::fromStdString(key), *value);
        }
        return QVariant(m);
    }
    if (tag == kTagDouble && payload.is_string()) {
        const auto& s = payload.get_ref<const std::string&>();
        if (s == "nan") return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (s == "inf") return QVariant(std::numeric_limits<double>::infinity());
        if (s == "-inf") return QVariant(-std::numeric_limits<double>::infinity());
    }
    return std::nullopt;
}

// The payload of a top-level dictionary entry ({"dict": {...}}), else nothing.
const Json* dictionaryPayload(const Json& entry) {
    if (!entry.is_object() || entry.size() != 1) return nullptr;
    const auto member = entry.begin();
    if (member.key() != kTagDict || !member.value().is_object()) return nullptr;
    return &member.value();
}

// A top-level entry. A dictionary is read member by member: the members that
// cannot be read are left out and named in `hidden`, so that one of them does
// not hide the others.
std::optional<QVariant> decodeEntry(const Json& entry, QStringList& hidden) {
    const Json* payload = dictionaryPayload(entry);
    if (!payload) return decode(entry);
    QVariantMap m;
    for (const auto& [key, inner] : payload->items()) {
        const QString name = QString::fromStdString(key);
        if (auto value = decode(inner))
            m.insert(m.cend(), name, *value);  // in key order when the file is: constant time
        else
            hidden.append(name);
    }
    return QVariant(m);
}

// Containers down to this level (the top-level object is level 1) are laid out
// one member per line; deeper ones, and arrays that hold no container (a list
// of numbers), are written compact. People read the top levels, and indenting
// every level makes the file grow as the square of its depth; this way each
// member costs at most a line's indentation more than in compact form, and a
// long list costs nothing.
constexpr int kIndentedLevels = 3;

bool holdsContainer(const Json& array) {
    return std::any_of(array.begin(), array.end(), [](const Json& v) { return v.is_structured(); });
}

class LaidOutWriter {
public:
    // `levels`: how many levels are laid out, 0 for a compact file.
    LaidOutWriter(std::string& out, int levels)
        : m_out(out), m_levels(levels),
          m_serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ') {}

    // The top-level object, from the entries as they are kept.
    template <typename Entries>
    void writeRoot(const Entries& entries) {
        const bool laidOut = m_levels >= 1;
        m_out += '{';
        bool first = true;
        for (const auto& [key, json] : entries) {
            if (!first) m_out += ',';
            if (laidOut) m_out += "\n    ";
            first = false;
            this->key(utf8(key));
            if (laidOut) m_out += ' ';
            write(json, 2);
        }
        m_out += laidOut && !first ? "\n}\n" : "}\n";
    }

    void write(const Json& value, int level) {
        if (level > m_levels || !value.is_structured() || value.empty() ||
            (value.is_array() && !holdsContainer(value))) {
            compact(value);
            return;
        }
        const bool object = value.is_object();
        m_out += object ? '{' : '[';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            m_out += first ? "\n" : ",\n";
            first = false;
            m_out.append(size_t(4 * level), ' ');
            if (object) {
                key(it.key());
                m_out += ' ';
            }
            write(it.value(), level + 1);
        }
        m_out += '\n';
        m_out.append(size_t(4 * (level - 1)), ' ');
        m_out += object ? '}' : ']';
    }

    // The key as a JSON string and its colon.
    void key(const std::string& text) {
        m_key.get_ref<std::string&>() = text;
        compact(m_key);
        m_out += ':';
    }

private:
    // Straight into the output: no string per value.
    void compact(const Json& value) { m_serializer.dump(value, false, false, 0); }

    std::string& m_out;
    int m_levels;
    nlohmann::detail::serializer<Json> m_serializer;
    Json m_key = Json::string_t();
};

}  // namespace

bool FilePreferences::sameValue(const QVariant& a, const QVariant& b) {
    if (a.typeId() != b.typeId()) return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    if (a.typeId() != QMetaType::QVariantMap) return a == b;
    const QVariantMap ma = a.toMap(), mb = b.toMap();
    if (ma.size() != mb.size()) return false;
    for (auto ia = ma.begin(), ib = mb.begin(); ia != ma.end(); ++ia, ++ib)
        if (ia.key() != ib.key() || !sameValue(ia.value(), ib.value())) return false;
    return true;
}

FilePreferences::FilePreferences(const QString& directory, int writeDelayMs)
    : m_directory(QDir::cleanPath(directory.isEmpty() ? defaultDirectory() : directory)),
      m_path(m_directory + QLatin1Char('/') + kFileName),
      m_writeDelayMs(writeDelayMs) {
    m_timer.setSingleShot(true);
    m_timer.callOnTimeout([this] {
        if (m_dirty) flush();
    });
    load();
}

FilePreferences::~FilePreferences() {
    if (m_dirty) flush();
}

void FilePreferences::setRetryDelays(int firstMs, int longestMs) {
    m_firstRetryDelayMs = firstMs;
    m_longestRetryDelayMs = longestMs;
}

QString FilePreferences::defaultDirectory() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative or empty value is invalid and must be ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/dovra"));
}

QVariant FilePreferences::storedValue(const QString& key) const { return m_values.value(key); }

void FilePreferences::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        removeValue(key);
        return;
    }
    auto v = normalised(value);
    if (!v) {
        // Memory and file must agree, so a kind the file cannot hold is not taken.
        qCWarning(lcPrefs) << "ignoring value of unsupported type" << value.typeName() << "for" << key;
        return;
    }
    const auto existing = m_values.constFind(key);
    // Re-sent identical values (every stored level after a display change) cost no disk write.
    if (existing != m_values.cend() && sameValue(*existing, *v)) return;
    Json entry = encode(*v);
    carryHiddenMembers(key, *v, entry);
    m_values.insert(key, *v);
    m_entries[key] = std::move(entry);
    markDirty();
}

void FilePreferences::carryHiddenMembers(const QString& key, const QVariant& value, Json& entry) {
    const auto hidden = m_hiddenMembers.find(key);
    if (hidden == m_hiddenMembers.end()) return;
    QStringList kept;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        std::unordered_set<std::string> carried;
        for (const QString& name : hidden->second)
            if (!map.contains(name)) carried.insert(utf8(name));
        // One pass over the old members, in their order: a wide dictionary costs no search per member.
        // Members are hidden only in an entry that is a dictionary as the file holds it.
        const Json* old = dictionaryPayload(m_entries.at(key));
        Json& members = entry.begin().value();
        for (const auto& [name, json] : old->items()) {
            if (carried.count(name) == 0) continue;
            appendMember(members, name, json);
            kept.append(QString::fromStdString(name));
        }
    }
    if (kept.isEmpty())
        m_hiddenMembers.erase(hidden);
    else
        hidden->second = std::move(kept);
}

QStringList FilePreferences::unreadableMembers(const QString& key) const {
    const auto hidden = m_hiddenMembers.find(key);
    return hidden == m_hiddenMembers.end() ? QStringList() : hidden->second;
}

void FilePreferences::removeValue(const QString& key) {
    m_values.remove(key);
    m_hiddenMembers.erase(key);
    if (m_entries.erase(key) > 0) markDirty();
}

void FilePreferences::removeDomain() {
    m_values.clear();
    m_entries.clear();
    m_hiddenMembers.clear();
    m_dirty = true;
    flush();
}

void FilePreferences::synchronize() {
    if (m_dirty) flush();
}

bool FilePreferences::hasEntry(const QString& key) const { return m_entries.count(key) > 0; }

bool FilePreferences::copyEntry(const QString& from, const QString& to) {
    const auto entry = m_entries.find(from);
    if (entry == m_entries.end()) return false;
    if (from == to) return true;
    m_entries[to] = entry->second;
    const QVariant value = m_values.value(from);
    if (value.isValid())
        m_values.insert(to, value);
    else
        m_values.remove(to);
    if (const auto hidden = m_hiddenMembers.find(from); hidden != m_hiddenMembers.end())
        m_hiddenMembers[to] = hidden->second;
    else
        m_hiddenMembers.erase(to);
    markDirty();
    return true;
}

void FilePreferences::markDirty() {
    m_dirty = true;
    // Not restarted on later writes: a long burst of changes still lands within
    // the delay. A pending retry keeps its own, longer delay.
    if (!m_timer.isActive()) m_timer.start(m_writeDelayMs);
}

void FilePreferences::flush() {
    m_timer.stop();
    QString error;
    const WriteResult result = writeFile(error);
    if (result == WriteResult::written) {
        m_retryDelayMs = 0;
        m_failureReported = false;
        return;
    }
    // A file that could not be moved aside was reported when loading; it stays untouched.
    if (m_fileLocked) return;
    if (result == WriteResult::tooLarge) {
        // Waiting changes nothing: the next change tries again.
        m_retryDelayMs = 0;
        if (!m_failureReported)
            logLine(QStringLiteral("Preferences were not saved to %1 (%2); the next change tries again")
                        .arg(m_path, error));
        m_failureReported = true;
        return;
    }
    if (!m_failureReported) {
        m_failureReported = true;
        logLine(QStringLiteral(
                    "Preferences could not be saved to %1 (%2); trying again while changes are pending")
                    .arg(m_path, error));
    }
    m_retryDelayMs =
        m_retryDelayMs == 0 ? m_firstRetryDelayMs : std::min(m_retryDelayMs * 2, m_longestRetryDelayMs);
    m_timer.start(m_retryDelayMs);
}

FilePreferences::Reading FilePreferences::readFile() const {
    Reading reading;
    StateFile::Contents contents = StateFile::read(m_path, kMaxFileBytes, StateFile::Links::follow);
    if (contents.status == StateFile::Contents::Status::missing) {
        if (QFileInfo(m_path).isSymLink()) {
            reading.status = Reading::Status::unreadable;
            reading.problem = QStringLiteral("a symbolic link to nothing");
        }
        return reading;
    }
    reading.status = Reading::Status::unreadable;
    if (contents.status == StateFile::Contents::Status::refused) {
        reading.problem = contents.problem;
        return reading;
    }
    const QByteArray data = std::move(contents.data);
    JsonParseError error = JsonParseError::none;
    auto parsed = parseJson(std::string_view(data.constData(), size_t(data.size())), {}, &error);
    if (!parsed) {
        reading.problem = error == JsonParseError::tooDeep
                              ? QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth)
                          : data.isEmpty() ? QStringLiteral("empty")
                                           : QStringLiteral("not valid JSON");
        return reading;
    }
    if (!parsed->is_object()) {
        reading.problem = QStringLiteral("not a JSON object");
        return reading;
    }
    reading.status = Reading::Status::read;
    reading.root = std::move(*parsed);
    return reading;
}

void FilePreferences::load() {
    StateFile::removeStaleTemporaries(writtenPath());
    Reading file = readFile();
    if (file.status == Reading::Status::unreadable) {
        moveAside(file.problem, When::atStart);
        return;
    }
    if (file.status == Reading::Status::missing) return;
    m_knownFile = stampAtPath();
    // An unreadable entry (an unknown tag, a wrong payload, anything but a
    // dictionary below a top-level dictionary) hides that entry alone: a member
    // of a top-level dictionary, else the key. The rest of the file still
    // counts, and the entry is written back as it was in case a newer version
    // understands it. Unreadable keys are said in one line for all of them: a
    // file of many must not flood the log (one line each took seconds).
    QStringList firstUnreadable;
    qsizetype unreadable = 0;
    for (auto it = file.root.begin(); it != file.root.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        QStringList hidden;
        if (auto value = decodeEntry(it.value(), hidden)) {
            // Files this store writes are in key order: each insert at the end is then constant time.
            m_values.insert(m_values.cend(), name, *value);
            if (!hidden.isEmpty()) m_hiddenMembers.emplace(name, std::move(hidden));
        } else if (++unreadable <= kSomeNamesShown) {
            firstUnreadable.append(name);
        }
        m_entries.emplace_hint(m_entries.end(), name, std::move(it.value()));
    }
    if (unreadable == 1)
        logLine(QStringLiteral("Preferences file %1: 1 entry could not be read (%2); it is not used and stays "
                               "in the file until Dovra stores a value of its own under its key")
                    .arg(m_path, someNames(firstUnreadable)));
    else if (unreadable > 1)
        logLine(QStringLiteral("Preferences file %1: %2 entries could not be read (%3); they are not used and "
                               "each stays in the file until Dovra stores a value of its own under its key")
                    .arg(m_path)
                    .arg(unreadable)
                    .arg(someNames(firstUnreadable, unreadable)));
}

std::optional<FilePreferences::FileStamp> FilePreferences::stampAtPath() const {
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                     qint64(st.st_mtim.tv_nsec)};
}

void FilePreferences::recheckFile() {
    // As this object left it: nothing to read again (the common case, and a
    // large file is not parsed at every write).
    if (const auto stamp = stampAtPath(); stamp && stamp == m_knownFile) return;
    Reading file = readFile();
    if (file.status == Reading::Status::unreadable) {
        moveAside(file.problem, When::beforeWrite);
        return;
    }
    // A readable file put there meanwhile (re-linked, or another program's):
    // what it holds beside our keys is written back with them, as at start.
    for (auto it = file.root.begin(); it != file.root.end(); ++it)
        m_entries.try_emplace(QString::fromStdString(it.key()), std::move(it.value()));
}

void FilePreferences::moveAside(const QString& reason, When when) {
    const bool atStart = when == When::atStart;
    QString error;
    if (const auto target = StateFile::moveAside(m_path, &error)) {
        logLine(QStringLiteral("Preferences file %1 is unreadable (%2); moved it to %3 and %4")
                    .arg(m_path, reason, *target,
                         atStart ? QStringLiteral("using the defaults")
                                 : QStringLiteral("saving the preferences to a new file")));
        return;
    }
    m_fileLocked = true;
    logLine(QStringLiteral("Preferences file %1 is unreadable (%2) and could not be moved aside (%3); "
                           "%4 and leaving it untouched")
                .arg(m_path, reason, error,
                     atStart ? QStringLiteral("using the defaults")
                             : QStringLiteral("keeping the preferences in memory")));
}

QString FilePreferences::writtenPath() const {
    // A symbolic link (a dotfile manager's) stays: the file it points to is replaced.
    const QFileInfo info(m_path);
    if (!info.isSymLink()) return m_path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? m_path : target;
}

FilePreferences::WriteResult FilePreferences::writeFile(QString& error) {
    if (!m_fileLocked) recheckFile();
    if (m_fileLocked) {
        // Said once: every later change would say it again.
        if (!m_lockReported) qCWarning(lcPrefs) << "not replacing unreadable" << m_path;
        m_lockReported = true;
        error = QStringLiteral("the unreadable file is left untouched");
        return WriteResult::failed;
    }
    // The entries are laid out where they are kept, not copied. A file the next
    // start would refuse as too large is never written: laid out it may be
    // several times the compact size, so that is tried next.
    std::string text;
    try {
        for (const int levels : {kIndentedLevels, 0}) {
            text.clear();
            LaidOutWriter(text, levels).writeRoot(m_entries);
            if (qint64(text.size()) <= kMaxFileBytes) break;
        }
    } catch (const Json::exception& e) {
        error = QStringLiteral("cannot encode: %1").arg(QString::fromUtf8(e.what()));
        return WriteResult::failed;
    }
    if (qint64(text.size()) > kMaxFileBytes) {
        error = QStringLiteral("they would take %1 bytes, more than the %2 a start reads; the file there is "
                               "left as it was")
                    .arg(qint64(text.size()))
                    .arg(kMaxFileBytes);
        return WriteResult::tooLarge;
    }

    const QString path = writtenPath();
    // A file of ours is private; one the user links to keeps the access they gave it.
    unsigned permissions = StateFile::kPrivateMode;
    struct stat target {};
    if (path != m_path && ::stat(QFile::encodeName(path).constData(), &target) == 0)
        permissions = target.st_mode & 0777;
    if (!StateFile::replace(path, QByteArray::fromRawData(text.data(), qsizetype(text.size())), &error,
                            permissions))
        return WriteResult::failed;
    m_knownFile = stampAtPath();
    m_dirty = false;
    ++m_fileWrites;
    return WriteResult::written;
}

}  // namespace dovra
