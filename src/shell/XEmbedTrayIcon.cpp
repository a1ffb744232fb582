/*
 * Docks a frameless Qt window in an XEmbed system tray as a tray icon. The constructor sets up the
 * window and creates its native id. It then sends the tray a REQUEST_DOCK message carrying that id
 * before showing the window. Afterwards paintEvent draws the icon, and the mouse handlers map
 * clicks to QSystemTrayIcon activation reasons.
 */
#include "shell/XEmbedTrayIcon.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace dovra {

namespace {

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

XEmbedTrayIcon::XEmbedTrayIcon(uint32_t tray, const QIcon& icon, const QString& toolTip)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      m_tray(tray),
      m_icon(icon) {
    // Qt's X11 backend treats a window of this name as a tray icon: it asks the
    // tray to embed it, takes the tray's visual, composes the icon with the
    // tray's background and maps the window only once the tray has embedded it.
    setObjectName(QStringLiteral("QSystemTrayIconSys"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Closing this window does not end the application by itself.
    setAttribute(Qt::WA_QuitOnClose, false);
    setToolTip(toolTip);
    const QSize size(22, 22);  // what trays commonly start an icon at
    setGeometry(QRect(QPoint(0, 0), size));
    setMinimumSize(size);
    // The native window has to exist before requestDock, whose message carries winId().
    createWinId();
    requestDock();
    show();
}

void XEmbedTrayIcon::requestDock() {
    xcb_connection_t* c = qtConnection();
    if (!c) return;
    const char name[] = "_NET_SYSTEM_TRAY_OPCODE";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> opcode(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
    if (!opcode) return;
    constexpr uint32_t kRequestDock = 0;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_tray;
    message.type = opcode->atom;
    // The opcode message's data words are the timestamp, the opcode (0 is REQUEST_DOCK) and the
    // window to embed.
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = kRequestDock;
    message.data.data32[2] = uint32_t(winId());
    // With propagation off and an empty event mask, X delivers the event to the client that
    // created the tray window. The flush sends it at once instead of with a later batch of
    // requests.
    xcb_send_event(c, 0, m_tray, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

XEmbedTrayIcon::~XEmbedTrayIcon() = default;

QRect XEmbedTrayIcon::globalGeometry() const {
    xcb_connection_t* c = qtConnection();
    if (!c || !isVisible()) return {};
    const xcb_window_t window = xcb_window_t(winId());
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    // Not embedded (yet): the tray has not placed the icon anywhere.
    if (!tree || tree->parent == tree->root) return {};
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> where(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, tree->root, 0, 0), nullptr),
        &std::free);
    if (!where) return {};
    const qreal ratio = devicePixelRatioF();
    // The root coordinates are in device pixels while size() is in logical ones, so the position
    // is divided by the ratio: at ratio 2, dst_x 1000 becomes 500.
    return QRect(QPoint(qRound(where->dst_x / ratio), qRound(where->dst_y / ratio)), size());
}

void XEmbedTrayIcon::mousePressEvent(QMouseEvent* event) {
    switch (event->button()) {
        case Qt::LeftButton: emit activated(QSystemTrayIcon::Trigger); break;
        case Qt::RightButton:
            // The menu request is emitted before activated(Context).
            emit contextMenuRequested(event->globalPosition().toPoint());
            emit activated(QSystemTrayIcon::Context);
            break;
        case Qt::MiddleButton: emit activated(QSystemTrayIcon::MiddleClick); break;
        default: break;
    }
}

void XEmbedTrayIcon::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers a press before the double click, so a left double click emits Trigger first and
    // then DoubleClick.
    if (event->button() == Qt::LeftButton) emit activated(QSystemTrayIcon::DoubleClick);
}

void XEmbedTrayIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The icon is scaled to the whole widget, which follows whatever size the tray gives it, down
    // to the 22 by 22 minimum.
    m_icon.paint(&painter, rect());
}

}  // namespace dovra
