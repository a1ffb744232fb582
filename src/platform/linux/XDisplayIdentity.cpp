#include "platform/linux/XDisplayIdentity.h"

#include <QCryptographicHash>

#include <xcb/xcb.h>

#include <cstdlib>

namespace dovra {

namespace {

// Longer hosts are shortened in file names; NAME_MAX is 255 bytes.
constexpr qsizetype kMaxHostInFileName = 96;
constexpr qsizetype kShortenedHostLength = 64;

QString withNumbers(QString host, int display, int screen) {
    host += QStringLiteral(":%1").arg(display);
    if (screen != 0) host += QStringLiteral(".%1").arg(screen);
    return host;
}

}  // namespace

std::optional<XDisplayIdentity> XDisplayIdentity::fromName(const QByteArray& name) {
    // xcb_parse_display falls back to $DISPLAY on a null name; an empty one names nothing.
    if (name.isEmpty()) return std::nullopt;
    char* parsedHost = nullptr;
    int display = -1;
    int screen = -1;
    if (!xcb_parse_display(name.constData(), &parsedHost, &display, &screen)) return std::nullopt;
    QByteArray host(parsedHost);
    std::free(parsedHost);
    // "-1" reads as a number too; no server has it.
    if (display < 0 || screen < 0) return std::nullopt;
    host = host.toLower();
    // "unix:0" is the local socket, as ":0" and "unix/:0" are.
    if (host == "unix") host.clear();
    // "[::1]" and "::1" name one host.
    if (host.size() > 2 && host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    return XDisplayIdentity(std::move(host), display, screen);
}

QString XDisplayIdentity::name() const {
    return withNumbers(QString::fromLocal8Bit(m_host), m_display, m_screen);
}

QString XDisplayIdentity::fileNameText() const {
    // '~' is encoded too: it marks a shortened host.
    QByteArray host = m_host.toPercentEncoding(":", "~");
    if (host.size() > kMaxHostInFileName)
        host = host.left(kShortenedHostLength) + '~' +
               QCryptographicHash::hash(m_host, QCryptographicHash::Sha256).toHex().left(16);
    return withNumbers(QString::fromLatin1(host), m_display, m_screen);
}

}  // namespace dovra
