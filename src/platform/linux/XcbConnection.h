#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace dovra {

// xcb hands out replies, errors and events as malloc'ed blocks.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;
using XcbError = XcbReply<xcb_generic_error_t>;
// Takes ownership of a reply, its type deduced.
template <typename T>
XcbReply<T> xcbReply(T* reply) {
    return XcbReply<T>(reply);
}

// Owns one connection to an X server with RandR 1.3 or later, and knows the
// default screen's root window. xcb itself is thread-safe, so one connection
// may serve requests from several threads.
class XcbConnection {
public:
    // Connects to `displayName`, or to $DISPLAY when it is empty. Null, with the
    // reason in `error`, when there is no X display or it lacks RandR 1.3.
    static std::unique_ptr<XcbConnection> open(QString* error = nullptr, const QByteArray& displayName = {});
    ~XcbConnection();

    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    // The display this connection reached, for opening another connection to it.
    const QByteArray& displayName() const { return m_displayName; }
    int fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }
    // Event codes of RandR start here: screen change notify, then RandR notify.
    uint8_t randrFirstEvent() const { return m_randrFirstEvent; }

    // Screen `number` of the server (xcb_connect tells which one DISPLAY names); null when it has none.
    static const xcb_screen_t* screen(xcb_connection_t* connection, int number);

    // The atom of `name`, created when the server does not know it yet; XCB_ATOM_NONE on error.
    xcb_atom_t internAtom(const char* name) const;

private:
    XcbConnection(xcb_connection_t* connection, QByteArray displayName, xcb_window_t root,
                  uint8_t randrFirstEvent);

    xcb_connection_t* m_connection;
    QByteArray m_displayName;
    xcb_window_t m_root;
    uint8_t m_randrFirstEvent;
};

}  // namespace dovra
