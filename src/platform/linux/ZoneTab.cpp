/*
 * Maps time-zone ids to latitude and longitude read from tab-separated tables in a zoneinfo
 * directory. The first call to coordinates() loads both tables and merges them into one hash,
 * where an id keeps the first entry seen. Lookups are answered from that hash. An id missing from
 * the hash is resolved through its file's canonical path inside the directory and looked up again
 * under that relative path. parse() splits a table into lines and fields, and parseCoordinates
 * splits the coordinate field at its second sign and reads each half with parseAngle.
 */
#include "platform/linux/ZoneTab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include "core/Log.h"

namespace dovra {

namespace {

// One signed angle of `degreeDigits` degree digits followed by minutes and,
// optionally, seconds; absent when malformed or out of range.
std::optional<double> parseAngle(QByteArrayView text, int degreeDigits, double limit) {
    // The length is sign, degrees, two minute digits and optionally two second digits, so a
    // latitude (2 degree digits) is 5 or 7 characters long and a longitude is 6 or 8.
    if (text.size() != degreeDigits + 3 && text.size() != degreeDigits + 5) return std::nullopt;
    if (text[0] != '+' && text[0] != '-') return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const int degrees = number(1, degreeDigits);
    const int minutes = number(1 + degreeDigits, 2);
    const int seconds = text.size() == degreeDigits + 5 ? number(3 + degreeDigits, 2) : 0;
    if (minutes >= 60 || seconds >= 60) return std::nullopt;
    // For example, "+404251" gives 40 + 42/60 + 51/3600 ≈ 40.714.
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    // The limit applies to the whole value, so "+9030" (90.5) is rejected while "+9000" passes.
    if (value > limit) return std::nullopt;
    return text[0] == '-' ? -value : value;
}

}  // namespace

ZoneTab::ZoneTab(QString directory) : m_directory(std::move(directory)) {}

std::optional<Location::Fix> ZoneTab::parseCoordinates(QByteArrayView text) {
    // The longitude starts at the second sign.
    qsizetype split = -1;
    // The scan starts at 1 so that the latitude's own leading sign is not taken as the split.
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i] == '+' || text[i] == '-') {
            split = i;
            break;
        }
    if (split < 0) return std::nullopt;
    const QByteArrayView latitudeText = text.first(split);
    const QByteArrayView longitudeText = text.sliced(split);
    // For "+6010+02458", the split is at 5, giving "+6010" → 60.1667 and "+02458" → 24.9667.
    const auto latitude = parseAngle(latitudeText, 2, 90.0);
    const auto longitude = parseAngle(longitudeText, 3, 180.0);
    // Both halves use the same precision.
    if (!latitude || !longitude || latitudeText.size() - 2 != longitudeText.size() - 3) return std::nullopt;
    return Location::Fix{*latitude, *longitude};
}

QHash<QByteArray, Location::Fix> ZoneTab::parse(const QByteArray& text) {
    QHash<QByteArray, Location::Fix> entries;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        // country code(s), coordinates, zone, optional comment
        const QList<QByteArray> fields = line.split('\t');
        // Lines with fewer than three fields are skipped, and any fourth (comment) field is
        // ignored.
        if (fields.size() < 3) continue;
        const QByteArray zone = fields[2].trimmed();
        // Within one table, the first line for a zone wins. A line whose coordinates fail to parse
        // inserts nothing, so a later line for the same zone can still be used.
        if (zone.isEmpty() || entries.contains(zone)) continue;
        if (const auto fix = parseCoordinates(fields[1].trimmed())) entries.insert(zone, *fix);
    }
    return entries;
}

void ZoneTab::load() {
    // This is set before reading, so a missing directory or missing tables are not retried on
    // later calls.
    m_loaded = true;
    // zone1970.tab is the maintained table; zone.tab adds the zones it merged away.
    for (const char* name : {"zone1970.tab", "zone.tab"}) {
        QFile file(QDir(m_directory).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::ReadOnly)) {
            qCInfo(lcLocation) << "no time-zone table" << file.fileName();
            continue;
        }
        const auto entries = parse(file.readAll());
        // A zone present in both tables keeps the zone1970.tab entry, because that table is merged
        // first.
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            if (!m_entries.contains(it.key())) m_entries.insert(it.key(), it.value());
    }
}

std::optional<Location::Fix> ZoneTab::find(const QByteArray& zoneId) const {
    const auto it = m_entries.constFind(zoneId);
    if (it == m_entries.constEnd()) return std::nullopt;
    return *it;
}

std::optional<Location::Fix> ZoneTab::coordinates(const QByteArray& zoneId) {
    if (!m_loaded) load();
    // Returns early for an empty id, since the lookup and path resolution need a zone name.
    if (zoneId.isEmpty()) return std::nullopt;
    if (auto fix = find(zoneId)) return fix;
    // A link's file resolves to the zone it stands for; nothing outside the database counts.
    const QString root = QFileInfo(m_directory).canonicalFilePath();
    const QString target =
        QFileInfo(QDir(m_directory).filePath(QString::fromUtf8(zoneId))).canonicalFilePath();
    // An empty canonical path means the directory or the file does not exist. Appending '/' stops
    // a sibling such as "<root>-x/..." from passing the prefix test.
    if (root.isEmpty() || !target.startsWith(root + QLatin1Char('/'))) return std::nullopt;
    // A file that resolves to <root>/America/New_York is looked up as "America/New_York".
    return find(target.mid(root.size() + 1).toUtf8());
}

}  // namespace dovra
