/*
 * Drives a running app instance through its views with synthetic input and records its memory and
 * frame times. run() starts the binary through the AppLauncher with Qt's render-loop timing log
 * turned on, then runSteps follows a fixed script: a brightness hot key shows and fades the
 * indicator, the popover opens cold, its slider is dragged, it opens warm several times, and the
 * settings window is opened, stepped through its tabs and closed, with resident and anonymous
 * memory read after each settled step. readX and readStderr fill shared lists of map/unmap events
 * and logged frames, timed on m_clock; every wait spins the event loop and polls those lists.
 * m_process is set only while run() is inside its started branch, and readStderr, waitUntil and
 * rss all dereference it.
 */
#include "ViewsBench.h"

#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/XcbConnection.h"

namespace dovra::bench {

namespace {

// Long enough for the fade to end, a hidden window to be given back and the
// allocator to settle.
constexpr int kSettleMs = 1500;
// One pointer sample per 8 ms, a common mouse rate, 2 px apart.
constexpr int kDragStepMs = 8;
constexpr int kDragStepPx = 2;
// The settings window's tab bar: six 70 px buttons from x = 20; their tiles at y 16..56.
constexpr int kTabCount = 6;
constexpr int kTabLeft = 20;
constexpr int kTabWidth = 70;
constexpr int kTabTileCentreY = 36;

// Windows are recognised only by their _NET_WM_NAME matching one of these exact strings.
const QString kPopoverTitle = QStringLiteral("Dovra");
const QString kHudTitle = QStringLiteral("Dovra brightness");
const QString kSettingsTitle = QStringLiteral("Dovra Settings");

// only_if_exists is 0, so the server creates the atom when it is new; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    auto reply =
        xcbReply(xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The slider's fill runs from a dark to a light teal.
bool teal(uint32_t pixel) {
    // The pixel is read as 0x00RRGGBB: red at most 16, green at least 100, blue at least 90; e.g.
    // 0x0A7A6E (10, 122, 110) counts as teal.
    return ((pixel >> 16) & 0xff) <= 16 && ((pixel >> 8) & 0xff) >= 100 && (pixel & 0xff) >= 90;
}

// Within a few steps of an 8-bit channel, for anti-aliased edges.
bool near(uint32_t pixel, QRgb colour) {
    // Each channel may differ by up to 10; e.g. 0x3A4649 (58, 70, 73) is near the track grey (64,
    // 64, 64).
    const auto close = [](int a, int b) { return std::abs(a - b) <= 10; };
    return close(int((pixel >> 16) & 0xff), qRed(colour)) &&
           close(int((pixel >> 8) & 0xff), qGreen(colour)) && close(int(pixel & 0xff), qBlue(colour));
}

}  // namespace

// m_input is built from the launcher's connection and root, so the launcher must already be
// connected.
ViewsBench::ViewsBench(AppLauncher& launcher)
    : m_launcher(launcher), m_x(launcher.x()), m_input(launcher.x(), launcher.root()) {}

std::optional<ViewFigures> ViewsBench::run() {
    // Without XTEST no click, move or button press can be injected, so no step could run.
    if (!m_input.available()) {
        std::fprintf(stderr, "views: the X server has no XTEST extension\n");
        return std::nullopt;
    }
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment extra;
    // This rule makes Qt Quick log one timing line per rendered frame, which readStderr parses
    // into m_frames.
    extra.insert(QStringLiteral("QT_LOGGING_RULES"),
                 QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    const auto started = m_launcher.start(process, home, extra);
    ViewFigures figures;
    bool ok = false;
    if (started) {
        m_process = &process;
        m_clock.start();
        // The notifier and both connections are scoped to this branch and use xEvents as context,
        // so they end before m_process is cleared.
        QSocketNotifier xEvents(xcb_get_file_descriptor(m_x), QSocketNotifier::Read);
        QObject::connect(&xEvents, &QSocketNotifier::activated, &xEvents, [this] { readX(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, &xEvents, [this] { readStderr(); });
        ok = runSteps(process, *started, figures);
        if (!ok) std::fprintf(stderr, "views: the app said:\n%s\n", m_stderr.right(4000).constData());
        AppLauncher::stop(process);
        m_process = nullptr;
    }
    if (!ok) return std::nullopt;
    // The render-loop name comes from the first matched frame line.
    figures.renderLoop = m_renderLoop;
    return figures;
}

bool ViewsBench::runSteps(QProcess& process, const StartupRun& started, ViewFigures& figures) {
    // Each memory reading follows a settle so that fades finish and freed memory is returned
    // before /proc is read.
    settle(kSettleMs);
    figures.start = rss();
    // The icon's rectangle in root coordinates is the click target for every popover open and
    // close, and its centre for the context menu.
    m_icon = rootGeometry(started.iconWindow);
    if (m_icon.isEmpty()) {
        std::fprintf(stderr, "views: the tray icon has no geometry\n");
        return false;
    }
    if (!showAndFadeHud(figures)) return false;

    if (!openPopover(&figures.coldPopoverMs)) return false;
    settle(kSettleMs);
    figures.popoverOpen = rss();
    // windowTitled is dereferenced only after waitForMap has just seen that title mapped, so it
    // finds the window.
    if (!m_snapshots.isEmpty()) snapshot(*windowTitled(kPopoverTitle), QStringLiteral("popover"));
    if (!dragSlider(figures)) return false;
    if (!closePopover()) return false;
    settle(kSettleMs);
    figures.popoverClosed = rss();

    // Each warm open follows a close with 300 ms and 500 ms pauses; with m_warmOpens at 0 the
    // vector is empty and median() gives 0.
    std::vector<double> warm;
    for (int i = 0; i < m_warmOpens; ++i) {
        double ms = 0;
        if (!openPopover(&ms)) return false;
        warm.push_back(ms);
        settle(300);
        if (!closePopover()) return false;
        settle(500);
    }
    figures.warmPopoverMs = median(warm);

    if (!visitSettings(figures)) return false;
    // A crash in the last steps would otherwise go unnoticed, since the waits only report
    // timeouts.
    return process.state() == QProcess::Running;
}

bool ViewsBench::showAndFadeHud(ViewFigures& figures) {
    // The mark is taken before the key, so only an indicator map after it counts; the later unmap
    // is matched against the same mark but with mapped false.
    const qint64 since = m_clock.nsecsElapsed();
    // Down: a fresh display starts at 100 %, where a step up changes no level.
    key(QStringLiteral("super+alt+Down"));
    if (!waitForMap(kHudTitle, true, since)) {
        std::fprintf(stderr, "views: a brightness step showed no indicator\n");
        return false;
    }
    if (!m_snapshots.isEmpty()) {
        settle(600);
        snapshot(*windowTitled(kHudTitle), QStringLiteral("hud"));
    }
    if (!waitForMap(kHudTitle, false, since)) {
        std::fprintf(stderr, "views: the indicator did not hide\n");
        return false;
    }
    settle(kSettleMs);
    figures.afterHud = rss();
    return true;
}

bool ViewsBench::openPopover(double* ms) {
    const qint64 since = m_clock.nsecsElapsed();
    // A click on the icon toggles the popover; the figure runs from before the click to when readX
    // saw the map, e.g. 42000000 ns gives 42.0 ms.
    m_input.click(m_icon.center());
    const auto mapped = waitForMap(kPopoverTitle, true, since);
    if (!mapped) {
        std::fprintf(stderr, "views: a click on the icon opened no popover\n");
        return false;
    }
    *ms = double(*mapped - since) / 1e6;
    return true;
}

bool ViewsBench::closePopover() {
    const qint64 since = m_clock.nsecsElapsed();
    m_input.click(m_icon.center());
    if (!waitForMap(kPopoverTitle, false, since)) {
        std::fprintf(stderr, "views: a second click on the icon did not close the popover\n");
        return false;
    }
    return true;
}

bool ViewsBench::dragSlider(ViewFigures& figures) {
    // The track comes back in popover-local coordinates and is shifted by the window's root
    // position.
    const auto popover = windowTitled(kPopoverTitle);
    const auto track = popover ? sliderTrack(*popover) : std::nullopt;
    if (!track) {
        std::fprintf(stderr, "views: no slider found in the popover\n");
        return false;
    }
    const QPoint origin = rootGeometry(*popover).topLeft();
    const QPoint from = origin + track->p1();
    const QPoint to = origin + track->p2();
    m_input.moveTo(from);
    settle(100);
    const qint64 since = m_clock.nsecsElapsed();
    // The button goes down at the track's left end and the pointer moves 2 px every 8 ms, e.g. a
    // 200 px track takes 100 moves over about 800 ms.
    m_input.press(1);
    for (QPoint at = from; at.x() < to.x(); at.rx() += kDragStepPx) {
        settle(kDragStepMs);
        m_input.moveTo(at);
    }
    m_input.moveTo(to);
    settle(kDragStepMs);
    m_input.release(1);
    // Frames still owed to the last moves.
    settle(200);
    // Frames are stamped when their log line was read, so a frame counts when it was logged at or
    // after the button press; the longest reported render time is kept.
    for (const Frame& frame : m_frames) {
        if (frame.ns < since) continue;
        ++figures.dragFrames;
        figures.longestDragFrameMs = std::max(figures.longestDragFrameMs, frame.ms);
    }
    if (figures.dragFrames == 0) {
        std::fprintf(stderr, "views: no frame was logged during the drag\n");
        return false;
    }
    return true;
}

bool ViewsBench::visitSettings(ViewFigures& figures) {
    // The icon's menu, then its "Settings..." entry: the second from the bottom.
    const qint64 since = m_clock.nsecsElapsed();
    // Button 3 opens the icon's context menu; the menu's title is not checked, so any window
    // mapped after the mark counts.
    m_input.click(m_icon.center(), 3);
    if (!waitUntil(
            [&] {
                return std::any_of(m_maps.begin(), m_maps.end(),
                                   [&](const MapEvent& e) { return e.ns >= since && e.mapped; });
            },
            5000)) {
        std::fprintf(stderr, "views: a right click on the icon opened no menu\n");
        return false;
    }
    settle(300);
    key(QStringLiteral("Up Up Return"));
    // The mark from before the right click still serves: the settings window maps only after it.
    if (!waitForMap(kSettingsTitle, true, since)) {
        std::fprintf(stderr, "views: the menu's Settings entry opened no window\n");
        return false;
    }
    const auto window = windowTitled(kSettingsTitle);
    settle(500);
    // Tabs 1 to 5 are clicked in turn; tab n's centre is at x = 20 + 70n + 35 from the window's
    // left, e.g. tab 5 at x 405, y 36.
    const QPoint origin = rootGeometry(*window).topLeft();
    for (int tab = 1; tab < kTabCount; ++tab) {
        m_input.click(origin + QPoint(kTabLeft + kTabWidth * tab + kTabWidth / 2, kTabTileCentreY));
        settle(400);
    }
    settle(kSettleMs);
    figures.settingsOpen = rss();
    if (!m_snapshots.isEmpty()) snapshot(*window, QStringLiteral("settings-last-tab"));

    // A new mark, so the wait below needs an unmap that follows the close request.
    const qint64 closing = m_clock.nsecsElapsed();
    closeWindow(*window);
    if (!waitForMap(kSettingsTitle, false, closing)) {
        std::fprintf(stderr, "views: the settings window did not close\n");
        return false;
    }
    settle(kSettleMs);
    figures.settingsClosed = rss();
    return true;
}

void ViewsBench::readX() {
    while (auto* event = xcb_poll_for_event(m_x)) {
        const qint64 now = m_clock.nsecsElapsed();
        // The events arrive because AppLauncher::connect selected substructure notifications on
        // the root; only maps and unmaps are kept, stamped with the time they were read.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY)
            m_maps.push_back({reinterpret_cast<xcb_map_notify_event_t*>(event)->window, true, now});
        else if (type == XCB_UNMAP_NOTIFY)
            m_maps.push_back({reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window, false, now});
        std::free(event);
    }
}

void ViewsBench::readStderr() {
    // Group 1 captures the optional render-loop name and group 2 the frame time in ms; without a
    // name, a line mentioning "render thread" is taken as threaded, anything else as basic.
    static const QRegularExpression frameLine(
        QStringLiteral(R"(rendered (?:with '(\w+)' renderloop )?in (\d+)ms)"));
    m_stderr += m_process->readAllStandardError();
    const qint64 now = m_clock.nsecsElapsed();
    qsizetype end;
    // Only complete lines are parsed; a trailing partial line stays in m_stderr until the next
    // read, and all frames from one read share the same stamp.
    while ((end = m_stderr.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_stderr.left(end));
        m_stderr.remove(0, end + 1);
        const QRegularExpressionMatch match = frameLine.match(line);
        if (!match.hasMatch()) continue;
        m_frames.push_back({now, match.captured(2).toDouble()});
        if (m_renderLoop.isEmpty())
            m_renderLoop = !match.captured(1).isEmpty()                    ? match.captured(1)
                           : line.contains(QLatin1String("render thread")) ? QStringLiteral("threaded")
                                                                           : QStringLiteral("basic");
    }
}

bool ViewsBench::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        // Polls every 1 ms and gives up on timeout or as soon as the app is no longer running.
        if (waited.elapsed() > timeoutMs || m_process->state() != QProcess::Running) return false;
        settle(1);
    }
    return true;
}

// A nested event loop keeps the socket notifier and the stderr signal delivered during the pause.
void ViewsBench::settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Events xcb queued while waiting for a reply raise no notifier.
    readX();
}

std::optional<qint64> ViewsBench::waitForMap(const QString& wanted, bool mapped, qint64 sinceNs,
                                             int timeoutMs) {
    std::optional<qint64> at;
    waitUntil(
        [&] {
            // The first event in recorded order that matches wins, and its read time is returned;
            // nullopt means the wait timed out or the app exited.
            for (const MapEvent& e : m_maps)
                if (e.ns >= sinceNs && e.mapped == mapped && title(e.window) == wanted) {
                    at = e.ns;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return at;
}

std::optional<xcb_window_t> ViewsBench::windowTitled(const QString& wanted) {
    // Searches newest first, so the most recently mapped or unmapped window with that title is
    // returned.
    for (auto it = m_maps.rbegin(); it != m_maps.rend(); ++it)
        if (title(it->window) == wanted) return it->window;
    return std::nullopt;
}

QString ViewsBench::title(xcb_window_t window) {
    const auto known = m_titles.find(window);
    // A cached empty name is fetched again on the next call, so a title set after the window
    // mapped is still found.
    if (known != m_titles.end() && !known->second.isEmpty()) return known->second;
    // Interned once per process; the request asks for at most 64 32-bit units (256 bytes) of the
    // name and accepts only 8-bit text.
    static const xcb_atom_t netWmName = atom(m_x, "_NET_WM_NAME");
    auto reply = xcbReply(xcb_get_property_reply(
        m_x, xcb_get_property(m_x, 0, window, netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
    QString name;
    if (reply && reply->format == 8)
        name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    m_titles[window] = name;
    return name;
}

QRect ViewsBench::rootGeometry(xcb_window_t window) {
    auto geometry = xcbReply(xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr));
    // Translating the window's (0, 0) to the root gives its on-screen position through any parent
    // windows.
    auto origin = xcbReply(xcb_translate_coordinates_reply(
        m_x, xcb_translate_coordinates(m_x, window, m_launcher.root(), 0, 0), nullptr));
    // Returns an empty rectangle when either request fails, e.g. for a window already destroyed.
    if (!geometry || !origin) return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

// The first slider from the top: the first row that starts a bar of teal (its
// filled part, several rows high), followed by track pixels after the knob
// unless the fill reaches the end; the line runs along the track's middle from
// end to end.
std::optional<QLine> ViewsBench::sliderTrack(xcb_window_t popover) {
    const QRect geometry = rootGeometry(popover);
    auto image = xcbReply(
        xcb_get_image_reply(m_x,
                            xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, popover, 0, 0,
                                          uint16_t(geometry.width()), uint16_t(geometry.height()), ~0u),
                            nullptr));
    // The image is assumed to be 4 bytes per pixel; a reply shorter than width × height × 4 is
    // rejected.
    if (!image || xcb_get_image_data_length(image.get()) < geometry.width() * geometry.height() * 4)
        return {};
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    const auto at = [&](int x, int y) { return pixels[qsizetype(y) * geometry.width() + x]; };
    const QRgb track = qRgb(64, 64, 64);
    constexpr int kMinFill = 40;
    constexpr int kMaxGap = 24;     // the knob sits on the track
    constexpr int kTrackHeight = 6;
    // For example, a teal run from x 30 to 129 on row 50, filled at x 79 on rows 51 to 53, with
    // track grey up to x 300, gives the line (31, 53) to (299, 53).
    for (int y = 0; y + kTrackHeight <= geometry.height(); ++y) {
        for (int x = 0; x < geometry.width(); ++x) {
            if (!teal(at(x, y))) continue;
            int end = x;
            while (end + 1 < geometry.width() && teal(at(end + 1, y))) ++end;
            const int middle = (x + end) / 2;
            // A teal outline (a badge) is hollow: its middle is teal in its top row alone.
            bool filled = end - x + 1 >= kMinFill;
            for (int row = y + 1; filled && row < y + kTrackHeight - 2; ++row) filled = teal(at(middle, row));
            if (!filled) {
                x = end;
                continue;
            }
            int right = end;
            // The right end extends over every track-grey pixel whose distance from the last one
            // found is at most 24, so a gap left by the knob is crossed.
            for (int after = end + 1; after < geometry.width() && after - right <= kMaxGap; ++after)
                if (near(at(after, y), track)) right = after;
            const int centre = y + kTrackHeight / 2;
            return QLine(x + 1, centre, right - 1, centre);
        }
    }
    return std::nullopt;
}

// What the screen shows where the window is: a shaped window's corners show
// what lies beneath, a compositor's blending shows too.
void ViewsBench::snapshot(xcb_window_t window, const QString& name) {
    const QRect screen = rootGeometry(m_launcher.root());
    // Grows the window's rectangle by 12 px on each side for its shadow and corners, then clips it
    // to the screen so the request stays in bounds.
    const QRect area = rootGeometry(window).adjusted(-12, -12, 12, 12) & screen;
    auto image = xcbReply(xcb_get_image_reply(
        m_x,
        xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_launcher.root(), int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    const QString path = QDir(m_snapshots).filePath(name + QStringLiteral(".png"));
    if (!image || xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4) {
        std::fprintf(stderr, "views: could not write %s: the X server gave no image of the screen\n",
                     qPrintable(path));
        return;
    }
    // The QImage wraps the reply's buffer without copying; the reply stays alive until the write
    // below, and 32 bits per pixel are assumed.
    const QImage pixels(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                        QImage::Format_RGB32);
    QImageWriter writer(path);
    if (!writer.write(pixels))
        std::fprintf(stderr, "views: could not write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
}

void ViewsBench::key(const QString& keys) {
    QProcess xdotool;
    // Each space-separated name becomes its own xdotool argument, so "Up Up Return" presses three
    // keys in order; the wait is capped at 5 s.
    xdotool.start(QStringLiteral("xdotool"),
                  QStringList{QStringLiteral("key")} + keys.split(QLatin1Char(' ')));
    xdotool.waitForFinished(5000);
}

// As a window manager asks a window to close.
void ViewsBench::closeWindow(xcb_window_t window) {
    // With an empty event mask, X delivers the message to the client that created the window,
    // which handles WM_DELETE_WINDOW as a close request.
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(m_x, "WM_PROTOCOLS");
    message.data.data32[0] = atom(m_x, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(m_x);
}

Resident ViewsBench::rss() const {
    // Resident and anonymous figures are both read from /proc status at the same moment.
    return {residentMb(m_process->processId()), anonymousMb(m_process->processId())};
}

}  // namespace dovra::bench
