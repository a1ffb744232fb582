#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

namespace dovra::test {

class XvfbServer;

// One X window of the program under test, as the X server sees it.
struct XWindowInfo {
    xcb_window_t id = 0;
    QRect geometry;  // in root coordinates
    bool viewable = false;
    bool overrideRedirect = false;
    bool topLevel = false;  // a child of the root window
};

// A private desktop for one test: an Xvfb server, optionally a window manager
// (`openbox`), a tray (`trayer`, an XEmbed host) and a private session bus, and the `dovra` binary started
// against them with its own configuration and runtime directories.
class TraySession {
public:
    TraySession();
    ~TraySession();

    bool startX();
    // Starts openbox and waits until it manages the screen.
    bool startWindowManager();
    bool startTrayer();
    void stopTrayer();
    // Starts a private session bus; its address is handed to dovra.
    bool startSessionBus();
    QString busAddress() const { return m_busAddress; }

    bool startDovra();
    QProcess& dovra() { return *m_dovra; }
    // Everything dovra printed so far (standard output and error).
    QString dovraOutput();
    // Sends SIGTERM and waits; the exit code, or -1 when it did not end.
    int terminateDovra();
    bool waitForDovraExit(int timeoutMs = 30000);

    QString configDir() const { return m_home.path() + QStringLiteral("/config"); }

    // dovra's windows (WM_CLASS "dovra"), in stacking order.
    std::vector<XWindowInfo> dovraWindows();
    // The docked tray icon: a dovra window inside another client's window.
    std::optional<XWindowInfo> trayIcon();
    // Until the icon is docked and has stayed in one place for a moment: a tray
    // that sizes itself to its icons moves the icon once more after docking it,
    // and a click at the first place lands beside it.
    bool waitForSteadyTrayIcon(int timeoutMs = 30000);
    // The shown popover: a viewable top-level dovra window of 320 x 420.
    std::optional<XWindowInfo> popover();
    // Dovra's own shown menu: a viewable top-level pop-up (override-redirect)
    // dovra window over 100 px tall other than the popover.
    std::optional<XWindowInfo> menu();
    QRect screenGeometry();
    // The mean of a window's red, green and blue values, 0 to 255; -1 when it cannot be read.
    double meanLevel(xcb_window_t window);
    // The window that has the keyboard focus.
    xcb_window_t inputFocus();
    // The session's X display, for other clients to connect to.
    const QByteArray& display() const { return m_display; }

    // Runs xdotool with these arguments against the session's display.
    bool xdotool(const QStringList& arguments);

    // Runs the event loop until `done` holds. The deadline is a safety net: a
    // busy machine may take seconds over what usually takes a moment.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000);

private:
    bool connectX();
    // Until a client owns this selection of the X server.
    bool waitForSelectionOwner(const QByteArray& selection);

    QTemporaryDir m_home;
    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_trayer;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_dovra;
    QByteArray m_display;
    QString m_busAddress;
    QByteArray m_output;
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = 0;
};

}  // namespace dovra::test
