#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace dovra::bench {

// When the started binary became ready, in ms from exec, and its docked icon.
struct StartupRun {
    double readyMs = 0;
    double iconMs = 0;
    double refreshMs = 0;
    double rssMb = 0;
    xcb_window_t iconWindow = XCB_WINDOW_NONE;
};

// Resident memory of a process in MB (VmRSS), 0 when it has gone.
double residentMb(qint64 pid);
// The part of it that is the process's own (heap, stacks, anonymous maps), not
// pages of mapped files such as libraries and fonts.
double anonymousMb(qint64 pid);
double median(std::vector<double> values);

// Starts the real binary against the current X server with `trayer` as its
// tray and a private home, and tells when it is ready.
class AppLauncher {
public:
    explicit AppLauncher(QString binary);
    ~AppLauncher();

    bool connect();
    bool startTray();
    void stopTray();

    // Starts the binary with `extraEnvironment` added and waits until its icon
    // is docked and its first display refresh is done; the process stays running.
    std::optional<StartupRun> start(QProcess& process, const QTemporaryDir& home,
                                    const QProcessEnvironment& extraEnvironment = {});
    static void stop(QProcess& process);

    xcb_connection_t* x() const { return m_x; }
    xcb_window_t root() const { return m_root; }

private:
    void drainX();

    QString m_binary;
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = 0;
    QProcess m_tray;
};

}  // namespace dovra::bench
