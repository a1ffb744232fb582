/*
 * Tracks two kinds of tray host and emits changed when either comes or goes. A D-Bus service
 * watcher follows owner changes of the StatusNotifierWatcher name. On X11, an XFixes subscription
 * with a native event filter follows the owner of _NET_SYSTEM_TRAY_S<screen>. The constructor
 * reads both starting values once; later changes arrive through setWatcherRunning and
 * nativeEventFilter.
 */
#include "shell/TrayHostWatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>

#include "shell/X11Compositing.h"

namespace dovra {

namespace {

// xcb replies are allocated with malloc and owned by the caller, hence std::free as the deleter.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

// Without a session bus no watcher is made and statusNotifierWatcher() stays false; the X11 half
// is set up either way.
TrayHostWatch::TrayHostWatch(QObject* parent) : QObject(parent) {
    const QString service = QString::fromLatin1(kWatcherService);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_serviceWatcher =
            new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    // An empty new owner means the name was released; a handover between two
                    // owners keeps the value true and emits nothing.
                    setWatcherRunning(!newOwner.isEmpty());
                });
        // The same question the tray icon itself asks before it registers.
        m_watcherRunning = bus.interface() && bus.interface()->isServiceRegistered(service);
    }
    watchTraySelection();
}

TrayHostWatch::~TrayHostWatch() {
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayHostWatch::setWatcherRunning(bool running) {
    if (running == m_watcherRunning) return;
    m_watcherRunning = running;
    emit changed();
}

void TrayHostWatch::watchTraySelection() {
    xcb_connection_t* c = qtConnection();
    if (!c) return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops on the last screen if $DISPLAY names one beyond the count: with ":0.3" and two
    // screens, the loop steps once and ends on the second root.
    for (int i = x11ScreenNumber(); i > 0 && screens.rem > 1; --i) xcb_screen_next(&screens);
    if (!screens.data) return;

    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(x11ScreenNumber());
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    if (!atom) return;
    m_traySelection = atom->atom;
    // Without XFixes no filter is installed and m_xfixesFirstEvent stays 0, so the owner read
    // below is never updated afterwards.
    if (xfixes && xfixes->present) {
        // Qt's own connection has negotiated the XFixes version already.
        m_xfixesFirstEvent = xfixes->first_event;
        xcb_xfixes_select_selection_input(c, screens.data->root, m_traySelection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    // Asked after selecting the events, so an owner that comes in between is not missed.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_traySelection), nullptr), &std::free);
    if (owner) m_trayOwner = owner->owner;
}

bool TrayHostWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !m_xfixesFirstEvent) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Masking off the top bit also matches copies sent with SendEvent. XFixes numbers its events
    // from first_event, so the expected code is that base plus the selection-notify offset.
    if ((event->response_type & 0x7F) != m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != m_traySelection) return false;
    // Window-destroy and client-close notifications mean the selection lost its owner, so both
    // count as owner 0.
    const uint32_t owner = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ? notify->owner : 0;
    if (owner != m_trayOwner) {
        m_trayOwner = owner;
        // Handled after the event filter returns: the tray icon is remade there.
        QMetaObject::invokeMethod(this, &TrayHostWatch::changed, Qt::QueuedConnection);
    }
    return false;  // Qt may follow the same selection
}

}  // namespace dovra
