/*
 * Opens and owns an xcb connection that is usable only when the server offers RandR 1.3 or newer,
 * and offers screen lookup and atom interning on it. open checks in turn a display name, a working
 * connection, the screen the name selects, the RandR extension and its version; every failure
 * disconnects and writes a reason through the optional error pointer. The connection, the name
 * used, the root window and RandR's first event code go to the private constructor, and the
 * destructor disconnects.
 */
#include "platform/linux/XcbConnection.h"

#include <cstring>
#include <utility>

namespace dovra {

namespace {

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace

std::unique_ptr<XcbConnection> XcbConnection::open(QString* error, const QByteArray& displayName) {
    // The name actually used is kept, so displayName() gives $DISPLAY's value even when none was
    // passed.
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    if (name.isEmpty()) {
        setError(error, QStringLiteral("no X display (DISPLAY is not set)"));
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails; a non-zero code says why, and the object
    // must still be disconnected.
    if (const int code = xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        setError(error, QStringLiteral("cannot connect to X display %1 (xcb error %2)")
                            .arg(QString::fromLocal8Bit(name))
                            .arg(code));
        return nullptr;
    }

    const xcb_screen_t* screenData = screen(c, screenNumber);
    if (!screenData) {
        xcb_disconnect(c);
        setError(error, QStringLiteral("X display has no screen %1").arg(screenNumber));
        return nullptr;
    }
    const xcb_window_t root = screenData->root;

    // The extension data comes from the connection's cache; first_event is the base that RandR's
    // event codes are counted from.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present) {
        xcb_disconnect(c);
        setError(error, QStringLiteral("X display has no RandR extension"));
        return nullptr;
    }
    // The server tailors RandR to the version the client announces; 1.3 brings the requests used here.
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 3)) {
        xcb_disconnect(c);
        setError(error, version ? QStringLiteral("X display has RandR %1.%2, 1.3 is needed")
                                      .arg(version->major_version)
                                      .arg(version->minor_version)
                                : QStringLiteral("RandR version query failed"));
        return nullptr;
    }
    return std::unique_ptr<XcbConnection>(new XcbConnection(c, name, root, ext->first_event));
}

XcbConnection::XcbConnection(xcb_connection_t* connection, QByteArray displayName, xcb_window_t root,
                             uint8_t randrFirstEvent)
    : m_connection(connection),
      m_displayName(std::move(displayName)),
      m_root(root),
      m_randrFirstEvent(randrFirstEvent) {}

XcbConnection::~XcbConnection() { xcb_disconnect(m_connection); }

const xcb_screen_t* XcbConnection::screen(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The loop stops when the list runs out, so asking for screen 3 on a two-screen server ends
    // with rem 0 and returns null; a negative number skips the loop and fails the check below.
    for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
    return it.rem && number >= 0 ? it.data : nullptr;
}

xcb_atom_t XcbConnection::internAtom(const char* name) const {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace dovra
