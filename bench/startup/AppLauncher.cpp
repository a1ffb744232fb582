/*
 * Starts the benchmarked binary as a child process and times when it is ready by watching two
 * signals: an X ReparentNotify that moves one of its windows off the root (its tray icon being
 * docked), and a "first display refresh done" line on its stderr. The class holds one X
 * connection, opened by connect() with substructure events selected on the root, so connect() must
 * run before startTray() and start(). startTray() runs trayer and waits until some client owns the
 * system-tray selection. The free helpers read a process's memory from /proc and take medians.
 */
#include "AppLauncher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/XcbConnection.h"

namespace dovra::bench {

namespace {

// Every per-user directory and the session-bus socket point inside the temporary home, so runs
// share no state with the user or each other. A QT_LOGGING_RULES in extra is appended after
// dovra.shell.debug with ';' rather than replacing it; any other extra variable overrides the
// system value.
QProcessEnvironment environmentIn(const QTemporaryDir& home, const QProcessEnvironment& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.path() + "/no-bus");
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QString rules = QStringLiteral("dovra.shell.debug=true");
    for (const QString& name : extra.keys()) {
        if (name == QLatin1String("QT_LOGGING_RULES"))
            rules += QLatin1Char(';') + extra.value(name);
        else
            env.insert(name, extra.value(name));
    }
    env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    return env;
}

}  // namespace

namespace {

// Takes the first number after field on its line and turns kB into MB, e.g. "VmRSS:   20480 kB"
// gives 20.0. Returns 0 when the file cannot be opened, as for a process that has exited, or when
// no line starts with field.
double statusMb(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

}  // namespace

double residentMb(qint64 pid) { return statusMb(pid, "VmRSS:"); }

double anonymousMb(qint64 pid) { return statusMb(pid, "RssAnon:"); }

// Sorts a copy; an even count averages the two middle values, e.g. {1, 3, 4, 9} gives 3.5, and an
// empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

AppLauncher::AppLauncher(QString binary) : m_binary(std::move(binary)) {}

// m_x stays null until connect(); a connection xcb reports as failed is still a pointer it
// returned and is released here too.
AppLauncher::~AppLauncher() {
    if (m_x) xcb_disconnect(m_x);
}

bool AppLauncher::connect() {
    m_x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_x)) return false;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    // A docked icon is reparented away from the root, and the app's own windows
    // are mapped on it: root's substructure events report both.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_x);
    return true;
}

bool AppLauncher::startTray() {
    m_tray.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
    if (!m_tray.waitForStarted(3000)) return false;
    // 19 is the length of "_NET_SYSTEM_TRAY_S0". The owner is polled up to 200 times, 10 ms apart
    // (about 2 s), because trayer can be running before it has claimed the selection.
    auto atom =
        xcbReply(xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, 19, "_NET_SYSTEM_TRAY_S0"), nullptr));
    for (int i = 0; i < 200 && atom; ++i) {
        auto owner =
            xcbReply(xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, atom->atom), nullptr));
        if (owner && owner->owner != XCB_WINDOW_NONE) return true;
        QThread::msleep(10);
    }
    return false;
}

void AppLauncher::stopTray() {
    m_tray.terminate();
    m_tray.waitForFinished(3000);
}

std::optional<StartupRun> AppLauncher::start(QProcess& process, const QTemporaryDir& home,
                                             const QProcessEnvironment& extraEnvironment) {
    // Discards events queued since the last run, such as an earlier instance's icon being
    // reparented, so only this launch's reparent can set iconMs.
    drainX();
    process.setProcessEnvironment(environmentIn(home, extraEnvironment));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    StartupRun run;
    QElapsedTimer clock;
    QEventLoop loop;
    // The connections below capture locals: they end with this object.
    QObject guard;
    QSocketNotifier xEvents(xcb_get_file_descriptor(m_x), QSocketNotifier::Read);
    QByteArray err;
    // A mark of 0 means "not seen yet"; the loop ends as soon as both are set.
    const auto check = [&] {
        if (run.iconMs > 0 && run.refreshMs > 0) loop.quit();
    };
    QObject::connect(&xEvents, &QSocketNotifier::activated, &guard, [&] {
        while (auto* event = xcb_poll_for_event(m_x)) {
            // The 0x7f mask drops the bit X sets on events sent by another client. Only the first
            // reparent onto a window other than the root counts; each event must be freed whether
            // or not it is used.
            if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY && run.iconMs == 0) {
                auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                if (reparent->parent != m_root) {
                    run.iconMs = double(clock.nsecsElapsed()) / 1e6;
                    run.iconWindow = reparent->window;
                }
            }
            std::free(event);
        }
        check();
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &guard, [&] {
        err += process.readAllStandardError();
        // err keeps all stderr, so the phrase is found even when split across two reads, and it is
        // printed in full when the run fails.
        if (run.refreshMs == 0 && err.contains("first display refresh done"))
            run.refreshMs = double(clock.nsecsElapsed()) / 1e6;
        check();
    });
    // Process exit or the 10 s timer also end the loop; both leave a mark at 0, which returns
    // nullopt below.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    clock.start();
    process.start(m_binary, {});
    loop.exec();
    if (run.iconMs == 0 || run.refreshMs == 0) {
        std::fprintf(stderr, "startup: not ready (icon %.0f ms, refresh %.0f ms)\n%s\n", run.iconMs,
                     run.refreshMs, err.constData());
        return std::nullopt;
    }
    // Ready is the later of the two marks, e.g. icon at 310 ms and refresh at 420 ms give 420 ms;
    // memory is read while the process still runs.
    run.readyMs = std::max(run.iconMs, run.refreshMs);
    run.rssMb = residentMb(process.processId());
    return run;
}

// Sends SIGTERM and waits at most 5 s; a process that ignores it is left running.
void AppLauncher::stop(QProcess& process) {
    process.terminate();
    process.waitForFinished(5000);
}

void AppLauncher::drainX() {
    while (auto* event = xcb_poll_for_event(m_x)) std::free(event);
}

}  // namespace dovra::bench
