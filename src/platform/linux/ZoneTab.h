#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

#include "platform/Location.h"

namespace dovra {

// The coordinates of each zone's principal city from the system's time-zone
// database (zone1970.tab, then zone.tab), read once on first use.
class ZoneTab {
public:
    static constexpr const char* kDefaultDirectory = "/usr/share/zoneinfo";

    explicit ZoneTab(QString directory = QString::fromLatin1(kDefaultDirectory));

    // The zone's entry; a zone listed under another name (a link such as
    // US/Eastern) is looked up under the name its file resolves to.
    std::optional<Location::Fix> coordinates(const QByteArray& zoneId);

    // One table's entries; lines that are comments or malformed are skipped.
    static QHash<QByteArray, Location::Fix> parse(const QByteArray& text);
    // ISO 6709 sign-degrees-minutes[-seconds] pairs: +6010+02458, +404251-0740023.
    static std::optional<Location::Fix> parseCoordinates(QByteArrayView text);

private:
    void load();
    std::optional<Location::Fix> find(const QByteArray& zoneId) const;

    QString m_directory;
    bool m_loaded = false;
    QHash<QByteArray, Location::Fix> m_entries;
};

}  // namespace dovra
