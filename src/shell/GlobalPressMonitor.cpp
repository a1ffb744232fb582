/*
 * Reports left and right clicks anywhere on the X screen by selecting XInput 2 raw button presses
 * on the root window of a private xcb connection. A socket notifier on that connection runs
 * readAll, which hands each event to handle. handle sends a QueryPointer request and queues its
 * sequence number with the button in m_pending. takeAnswers later matches replies in queue order
 * and emits pressed at the position fromNative converts. start and stop toggle the selection and
 * m_watching, and m_watching also filters events still arriving after a stop.
 */
#include "shell/GlobalPressMonitor.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include "shell/ShellLog.h"

namespace dovra {

std::unique_ptr<GlobalPressMonitor> GlobalPressMonitor::create(QString* error) {
    auto connection = XcbConnection::open(error);
    if (!connection) return nullptr;
    xcb_connection_t* c = connection->get();
    // Null or not present means the server lacks XInput, and create gives up with a reason.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present) {
        if (error) *error = QStringLiteral("the X server has no XInput extension");
        return nullptr;
    }
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 1)) {
        if (error)
            *error = version ? QStringLiteral("the X server has XInput %1.%2, 2.1 is needed")
                                   .arg(version->major_version)
                                   .arg(version->minor_version)
                             : QStringLiteral("the XInput version query failed");
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<GlobalPressMonitor>(
        new GlobalPressMonitor(std::move(connection), ext->major_opcode));
}

GlobalPressMonitor::GlobalPressMonitor(std::unique_ptr<XcbConnection> connection, uint8_t xinputOpcode)
    : m_connection(std::move(connection)), m_xinputOpcode(xinputOpcode) {
    // Readiness of the connection's socket is the only trigger for reading both events and
    // replies.
    m_notifier = std::make_unique<QSocketNotifier>(m_connection->fileDescriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &GlobalPressMonitor::readAll);
}

GlobalPressMonitor::~GlobalPressMonitor() = default;

void GlobalPressMonitor::start() {
    if (m_watching) return;
    m_watching = true;
    select(true);
}

void GlobalPressMonitor::stop() {
    if (!m_watching) return;
    m_watching = false;
    // Answers still on their way belong to presses made while watching; they are dropped.
    m_pending.clear();
    select(false);
}

void GlobalPressMonitor::select(bool watch) {
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              watch ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : uint32_t(0)};
    xcb_connection_t* c = m_connection->get();
    xcb_input_xi_select_events(c, m_connection->root(), 1, &mask.head);
    xcb_flush(c);
}

void GlobalPressMonitor::readAll() {
    xcb_connection_t* c = m_connection->get();
    // Reading an answer may also read events from the socket into xcb's queue,
    // where the notifier would not see them: read until both are empty.
    for (;;) {
        if (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            handle(event.get());
            continue;
        }
        // takeAnswers may pull events into xcb's queue, so after any answer the loop starts again,
        // and the queued-event poll drains what is left.
        if (takeAnswers()) continue;
        XcbReply<xcb_generic_event_t> queued{xcb_poll_for_queued_event(c)};
        if (!queued) break;
        handle(queued.get());
    }
    // A broken connection stays readable for ever; stop watching rather than spin.
    if (const int code = xcb_connection_has_error(c); code && m_notifier->isEnabled()) {
        qCWarning(lcShell) << "press monitor: X connection lost, xcb error" << code;
        m_notifier->setEnabled(false);
    }
}

void GlobalPressMonitor::handle(const xcb_generic_event_t* event) {
    // Masking 0x7F drops the bit that marks an event sent by another client. Events read after
    // stop are ignored once m_watching is false.
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC || !m_watching) return;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != m_xinputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS) return;
    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    // Buttons 1 and 3 whichever hand the mapping favours; wheel steps (4 to 7)
    // and extra buttons are not clicks.
    Qt::MouseButton button = Qt::NoButton;
    if (raw->detail == 1) button = Qt::LeftButton;
    if (raw->detail == 3) button = Qt::RightButton;
    if (button == Qt::NoButton) return;
    xcb_connection_t* c = m_connection->get();
    // Only the request's sequence number is kept; takeAnswers picks up the reply. The flush sends
    // the request now rather than at the next write.
    m_pending.push_back({xcb_query_pointer(c, m_connection->root()).sequence, button});
    xcb_flush(c);
}

bool GlobalPressMonitor::takeAnswers() {
    xcb_connection_t* c = m_connection->get();
    bool any = false;
    while (!m_pending.empty()) {
        void* answer = nullptr;
        xcb_generic_error_t* failure = nullptr;
        // Replies arrive in request order, so stopping at the first one still outstanding keeps
        // m_pending in step with the server.
        if (!xcb_poll_for_reply(c, m_pending.front().sequence, &answer, &failure)) break;
        const PendingQuery query = m_pending.front();
        m_pending.pop_front();
        any = true;
        XcbError error(failure);
        XcbReply<xcb_query_pointer_reply_t> reply(static_cast<xcb_query_pointer_reply_t*>(answer));
        // A query that failed has no reply and reports nothing.
        if (!reply || !m_watching) continue;
        qCDebug(lcShell) << "press monitor: button" << query.button << "at" << reply->root_x << reply->root_y;
        emit pressed(fromNative(QPoint(reply->root_x, reply->root_y)), query.button);
    }
    return any;
}

QPoint GlobalPressMonitor::fromNative(const QPoint& native) {
    // Qt keeps each screen's top-left corner and divides the distance from it by the scale.
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal scale = screen->devicePixelRatio();
        const QRect nativeArea(logical.topLeft(), (QSizeF(logical.size()) * scale).toSize());
        if (nativeArea.contains(native))
            return logical.topLeft() + ((QPointF(native - logical.topLeft())) / scale).toPoint();
    }
    // A point inside no screen's native area comes back unchanged.
    return native;
}

}  // namespace dovra
