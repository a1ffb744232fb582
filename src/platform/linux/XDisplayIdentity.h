#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace dovra {

// The X display as its server knows it: the host it runs on (empty for this
// machine's own sockets), its display number and the screen. What belongs to
// one display (the single-instance lock, the kept gamma originals) is named
// after this, never after how DISPLAY happens to be spelled: ":0", ":0.0",
// "unix:0" and "unix/:0" are one display; ":0.1" is another screen of it and
// ":1" another server. A host name is taken as written (in lower case): a
// TCP display such as "localhost:10" is usually a forwarded one, not ":10".
class XDisplayIdentity {
public:
    // Read as libxcb reads a DISPLAY value; nothing when it names no display
    // (empty, no display number, a negative number, trailing text).
    static std::optional<XDisplayIdentity> fromName(const QByteArray& name);

    // The display in its shortest spelling: ":0", ":0.1", "example.org:10".
    QString name() const;
    // name() as part of a file name: letters, digits, '.', '_', ':' and '-' as they
    // are, every other byte as %XX, and a very long host shortened with a hash
    // of the whole, so that it fits in one path component.
    QString fileNameText() const;

    bool operator==(const XDisplayIdentity&) const = default;

private:
    XDisplayIdentity(QByteArray host, int display, int screen)
        : m_host(std::move(host)), m_display(display), m_screen(screen) {}

    QByteArray m_host;
    int m_display = 0;
    int m_screen = 0;
};

}  // namespace dovra
