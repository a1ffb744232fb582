/*
 * Test harness that builds a private X desktop for one test and runs the dovra binary inside it.
 * An Xvfb server comes first, through startX, because every other step needs the display name and
 * the xcb connection it sets up. openbox, trayer and a dbus-daemon are optional QProcess children;
 * each gets the same DISPLAY, and readiness is detected by polling the X server or the process
 * output through waitFor. Queries walk the window tree over the shared connection and classify
 * dovra's windows by WM_CLASS, nesting, size and override-redirect. The destructor tears
 * everything down, with the X server going last.
 */
#include "tray/TraySession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include "platform/linux/XcbConnection.h"
#include "support/XvfbServer.h"

namespace dovra::test {

namespace {

// Reads up to 256 32-bit units (1024 bytes) of WM_CLASS, which holds the instance and class names
// one after the other, each ended by a NUL. A caller's contains() therefore matches either name. A
// failed request gives an empty array, and so does a window without the property, since its value
// length is 0.
QByteArray wmClass(xcb_connection_t* c, xcb_window_t w) {
    auto r = xcbReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!r) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                      xcb_get_property_value_length(r.get()));
}

}  // namespace

// The temporary home, with its config, state, cache and runtime directories, is deleted when the
// session is destroyed.
TraySession::TraySession() { m_home.setAutoRemove(true); }

// Order matters: dovra and the tray are stopped first, then this connection is closed, then the
// bus and window manager go. The Xvfb server is reset last so that it outlives every client
// connected to it.
TraySession::~TraySession() {
    // Only a started process that is still running is killed outright. SIGKILL is used here, so
    // dovra gets no chance to save preferences on teardown.
    if (m_dovra && m_dovra->state() != QProcess::NotRunning) {
        m_dovra->kill();
        m_dovra->waitForFinished(3000);
    }
    stopTrayer();
    if (m_x) xcb_disconnect(m_x);
    // Each helper gets SIGTERM and up to 3 s, then SIGKILL; ones that were never started are
    // skipped.
    for (auto* p : {m_bus.get(), m_windowManager.get()}) {
        if (!p) continue;
        p->terminate();
        if (!p->waitForFinished(3000)) p->kill();
    }
    m_xvfb.reset();
}

// Polls `done` while keeping this process's Qt events (D-Bus replies, QProcess output) flowing.
// `done` is always called at least once before the deadline is looked at, so a condition that
// already holds returns true even with a timeout of 0. Each round takes at least 20 ms of sleep
// plus up to 20 ms of event processing, so the default 30000 ms allows roughly 750 to 1500 checks.
bool TraySession::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

bool TraySession::startX() {
    m_xvfb = std::make_unique<XvfbServer>();
    if (!m_xvfb->start()) return false;
    // The display name is kept for the DISPLAY of every child process and for xdotool.
    m_display = m_xvfb->display();
    return connectX();
}

bool TraySession::connectX() {
    // xcb_connect returns a connection object even on failure, so the error has to be checked
    // explicitly rather than tested for null.
    m_x = xcb_connect(m_display.constData(), nullptr);
    if (xcb_connection_has_error(m_x)) return false;
    // Only the first screen's root is used; every tree walk and coordinate translation starts from
    // it.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    return true;
}

bool TraySession::startWindowManager() {
    m_windowManager = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(m_display));
    m_windowManager->setProcessEnvironment(env);
    // openbox output is discarded so that it does not mix into the test log.
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    m_windowManager->start(QStringLiteral("openbox"), {});
    // A window manager following ICCCM owns WM_S0 once it manages screen 0, which is a firmer sign
    // of readiness than the process having started.
    return m_windowManager->waitForStarted(5000) && waitForSelectionOwner("WM_S0");
}

bool TraySession::waitForSelectionOwner(const QByteArray& selection) {
    // only_if_exists is 0, so the atom is created if no client has interned it yet. The poll can
    // then begin before the owner appears.
    auto atom = xcbReply(xcb_intern_atom_reply(
        m_x, xcb_intern_atom(m_x, 0, uint16_t(selection.size()), selection.constData()), nullptr));
    if (!atom) return false;
    return waitFor([&] {
        auto owner =
            xcbReply(xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, atom->atom), nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE;
    });
}

// The top edge matters: tests expect the popover to open below the icon of a top panel. With
// `--widthtype request` the panel sizes itself to its icons.
bool TraySession::startTrayer() {
    m_trayer = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(m_display));
    m_trayer->setProcessEnvironment(env);
    // trayer's stderr goes straight to the test's own stderr; its stdout is left in the QProcess
    // buffer.
    m_trayer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_trayer->start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                     QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--transparent"),
                     QStringLiteral("false"), QStringLiteral("--tint"), QStringLiteral("0x303030"),
                     QStringLiteral("--SetDockType"), QStringLiteral("true")});
    // The tray is ready once it owns the system-tray selection of screen 0.
    return m_trayer->waitForStarted(5000) && waitForSelectionOwner("_NET_SYSTEM_TRAY_S0");
}

void TraySession::stopTrayer() {
    if (!m_trayer) return;
    m_trayer->terminate();
    if (!m_trayer->waitForFinished(3000)) m_trayer->kill();
    m_trayer.reset();
}

bool TraySession::startSessionBus() {
    m_bus = std::make_unique<QProcess>();
    m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    if (!m_bus->waitForStarted(5000)) return false;
    // With --print-address the daemon writes its address as the first line of stdout.
    // waitForReadyRead blocks for up to 50 ms each round so that data arrives between polls.
    if (!waitFor([&] { return m_bus->canReadLine() || m_bus->waitForReadyRead(50); })) return false;
    // trimmed() removes the newline; an empty address counts as a failed start.
    m_busAddress = QString::fromLocal8Bit(m_bus->readLine()).trimmed();
    return !m_busAddress.isEmpty();
}

bool TraySession::startDovra() {
    // Profiles without triggers: the built-in "Night" profile would apply itself
    // between 22:00 and 07:00 and undo a chord pressed in a test, so the time
    // of day the tests run at would decide their outcome.
    const QString preferences = configDir() + QStringLiteral("/dovra/preferences.json");
    // An existing file is left alone, so a test can write its own preferences before starting
    // dovra.
    if (!QFile::exists(preferences)) {
        QDir().mkpath(configDir() + QStringLiteral("/dovra"));
        QFile file(preferences);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(R"({"profiles": {"json": [{"id": "6F1C2B9E-0B7A-4C1E-9A51-3D2E8F4B7C10", "name": "Work", )"
                   R"("displaySettings": [], "quickDimEnabled": false, "triggers": [], "createdAt": 0, )"
                   R"("modifiedAt": 0}]}})");
    }
    // Every XDG directory and HOME point inside the temporary home, so the run neither reads nor
    // changes the user's own settings.
    m_dovra = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(m_display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Selects Qt Quick's software renderer for drawing under Xvfb.
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    // Without a bus of its own the app must not find the desktop's watcher.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               m_busAddress.isEmpty() ? QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus")
                                      : m_busAddress);
    // The shell's diagnostics end up in the output a failing test prints.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("dovra.shell.debug=true"));
    // Merged channels let dovraOutput return stdout and stderr interleaved as written.
    m_dovra->setProcessEnvironment(env);
    m_dovra->setProcessChannelMode(QProcess::MergedChannels);
    // DOVRA_BINARY is a compile-time macro that holds the path of the binary under test.
    m_dovra->start(QStringLiteral(DOVRA_BINARY), {});
    return m_dovra->waitForStarted(5000);
}

QString TraySession::dovraOutput() {
    // readAll drains the process buffer, so output is accumulated in m_output. Later calls
    // therefore still return everything printed since start. Requires nothing running: with no
    // process, the stored text is returned.
    if (m_dovra) m_output += m_dovra->readAll();
    return QString::fromLocal8Bit(m_output);
}

bool TraySession::waitForDovraExit(int timeoutMs) {
    return waitFor([&] { return m_dovra->state() == QProcess::NotRunning; }, timeoutMs);
}

// Requires startDovra to have run, since m_dovra is dereferenced. A crash and a timeout (default
// 30 s) both give -1, so a 0 means a normal exit with code 0.
int TraySession::terminateDovra() {
    m_dovra->terminate();
    if (!waitForDovraExit()) return -1;
    return m_dovra->exitStatus() == QProcess::NormalExit ? m_dovra->exitCode() : -1;
}

QRect TraySession::screenGeometry() {
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
    return QRect(0, 0, s->width_in_pixels, s->height_in_pixels);
}

// A failed reply is reported as XCB_WINDOW_NONE, which never equals a real window id in focus
// comparisons.
xcb_window_t TraySession::inputFocus() {
    auto focus = xcbReply(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    return focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
}

// Reads the whole window as a Z-pixmap and averages its colour bytes. Example with two pixels,
// bytes 10,20,30,x and 40,50,60,x: the sum is 210, divided by 3 × 2 gives 35. Trailing bytes that
// do not fill a whole pixel are skipped by the `i + 3 < length` bound. A fully black window reads
// 0, not -1.
double TraySession::meanLevel(xcb_window_t window) {
    auto geometry = xcbReply(xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr));
    if (!geometry) return -1;
    auto image = xcbReply(xcb_get_image_reply(
        m_x,
        xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    // The screen is 24 bits deep: 4 bytes a pixel, blue, green, red, unused.
    if (!image || image->depth != 24) return -1;
    const uint8_t* pixels = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    double sum = 0;
    for (int i = 0; i + 3 < length; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
    return length >= 4 ? sum / (3.0 * (length / 4)) : -1;
}

// Depth-first walk of the whole tree, using `pending` as a stack. Every child is pushed before its
// class is checked, so windows nested inside other clients' windows are found too, such as the
// docked icon inside the tray.
std::vector<XWindowInfo> TraySession::dovraWindows() {
    std::vector<XWindowInfo> found;
    std::vector<xcb_window_t> pending = {m_root};
    while (!pending.empty()) {
        const xcb_window_t parent = pending.back();
        pending.pop_back();
        auto tree = xcbReply(xcb_query_tree_reply(m_x, xcb_query_tree(m_x, parent), nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            pending.push_back(w);
            if (!wmClass(m_x, w).contains("dovra")) continue;
            auto attrs =
                xcbReply(xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, w), nullptr));
            auto geometry = xcbReply(xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, w), nullptr));
            // Translating (0, 0) to the root gives the window's absolute position, which covers
            // reparented and docked windows; xcb_get_geometry alone is relative to the parent.
            auto where = xcbReply(xcb_translate_coordinates_reply(
                m_x, xcb_translate_coordinates(m_x, w, m_root, 0, 0), nullptr));
            // A window that disappears during the walk makes one of these requests fail and is
            // skipped.
            if (!attrs || !geometry || !where) continue;
            XWindowInfo info;
            info.id = w;
            info.geometry = QRect(where->dst_x, where->dst_y, geometry->width, geometry->height);
            info.viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            info.overrideRedirect = attrs->override_redirect;
            info.topLevel = parent == m_root;
            found.push_back(info);
        }
    }
    return found;
}

// Docked means not a direct child of the root. The 64 px width limit keeps larger nested dovra
// windows out. The first match in walk order wins.
std::optional<XWindowInfo> TraySession::trayIcon() {
    for (const XWindowInfo& w : dovraWindows())
        if (!w.topLevel && w.viewable && w.geometry.width() <= 64) return w;
    return std::nullopt;
}

// Any change of the icon's rectangle, including it vanishing, restarts the 300 ms clock. Example:
// docked at x = 1800 and moved to x = 1790 100 ms later, the wait ends no sooner than 400 ms after
// docking. Before the icon first appears, `now` and `last` are both empty and the timer is never
// consulted.
bool TraySession::waitForSteadyTrayIcon(int timeoutMs) {
    std::optional<QRect> last;
    QElapsedTimer steady;
    return waitFor(
        [&] {
            const auto icon = trayIcon();
            const std::optional<QRect> now = icon ? std::optional(icon->geometry) : std::nullopt;
            if (now != last) {
                last = now;
                steady.start();
            }
            return now && steady.elapsed() >= 300;
        },
        timeoutMs);
}

std::optional<XWindowInfo> TraySession::popover() {
    for (const XWindowInfo& w : dovraWindows())
        if (w.topLevel && w.viewable && w.geometry.size() == QSize(320, 420)) return w;
    return std::nullopt;
}

std::optional<XWindowInfo> TraySession::menu() {
    for (const XWindowInfo& w : dovraWindows())
        if (w.topLevel && w.viewable && w.overrideRedirect && w.geometry.size() != QSize(320, 420) &&
            w.geometry.height() > 100)
            return w;
    return std::nullopt;
}

bool TraySession::xdotool(const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(m_display));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    // A timeout of 5 s or a non-zero exit code counts as failure. A chain of commands in one call
    // runs in a single xdotool process.
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

}  // namespace dovra::test
