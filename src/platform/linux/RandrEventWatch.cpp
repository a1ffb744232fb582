/*
 * Opens a separate xcb connection, selects RandR notify events on its root window and turns each
 * screen, CRTC or output change read from it into an Event for the handler. When a Qt event
 * dispatcher exists on the constructing thread, a socket notifier calls drain() whenever the
 * connection becomes readable; otherwise the owner has to call drain() itself.
 */
#include "platform/linux/RandrEventWatch.h"

#include <QAbstractEventDispatcher>

#include <utility>

#include "core/Log.h"

namespace dovra {

std::unique_ptr<RandrEventWatch> RandrEventWatch::open(const QByteArray& displayName, uint16_t mask,
                                                       Handler handler, QString* error) {
    auto connection = XcbConnection::open(error, displayName);
    if (!connection) return nullptr;
    xcb_connection_t* c = connection->get();
    // The checked request waits for the server's verdict, so a refused mask makes open() fail
    // instead of silently delivering nothing.
    XcbError failure(xcb_request_check(c, xcb_randr_select_input_checked(c, connection->root(), mask)));
    if (failure) {
        if (error)
            *error =
                QStringLiteral("RandR refused the event selection (X error %1)").arg(failure->error_code);
        return nullptr;
    }
    return std::unique_ptr<RandrEventWatch>(new RandrEventWatch(std::move(connection), std::move(handler)));
}

RandrEventWatch::RandrEventWatch(std::unique_ptr<XcbConnection> connection, Handler handler)
    : m_connection(std::move(connection)), m_handler(std::move(handler)) {
    // The dispatcher is checked only here: a watch built without one never gets a notifier, and
    // events wait on the connection until drain() runs.
    if (QAbstractEventDispatcher::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(m_connection->fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { drain(); });
    }
}

RandrEventWatch::~RandrEventWatch() = default;

bool RandrEventWatch::drain() {
    xcb_connection_t* c = m_connection->get();
    const uint8_t screenChange = uint8_t(m_connection->randrFirstEvent() + XCB_RANDR_SCREEN_CHANGE_NOTIFY);
    const uint8_t notify = uint8_t(m_connection->randrFirstEvent() + XCB_RANDR_NOTIFY);
    bool any = false;
    while (XcbReply<xcb_generic_event_t> generic{xcb_poll_for_event(c)}) {
        Event event;
        // The top bit of response_type marks events sent by another client; masking it lets such
        // events match the RandR types too.
        const uint8_t type = generic->response_type & 0x7F;
        if (type == screenChange) {
            event.kind = Event::Kind::ScreenChange;
        } else if (type == notify) {
            const auto* n = reinterpret_cast<const xcb_randr_notify_event_t*>(generic.get());
            switch (n->subCode) {
                case XCB_RANDR_NOTIFY_CRTC_CHANGE: event.kind = Event::Kind::CrtcChange; break;
                case XCB_RANDR_NOTIFY_OUTPUT_CHANGE:
                    event.kind = Event::Kind::OutputChange;
                    event.output = n->u.oc.output;
                    break;
                default: break;
            }
        }
        // Unknown event types and notify subcodes other than CRTC and output changes are consumed
        // and dropped without counting.
        if (event.kind == Event::Kind::Other) continue;
        any = true;
        ++m_changeCount;
        if (m_handler) m_handler(event);
    }
    // A broken connection stays readable for ever; stop watching rather than spin.
    if (const int code = xcb_connection_has_error(c); code && m_notifier && m_notifier->isEnabled()) {
        // Reached at most once per watch, since the notifier is disabled right after and a
        // disabled or missing notifier skips this block.
        qCWarning(lcDisplay) << "RandR event connection lost, xcb error" << code;
        m_notifier->setEnabled(false);
    }
    return any;
}

}  // namespace dovra
