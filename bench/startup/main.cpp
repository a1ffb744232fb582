// Start-up of the real binary under an X server with a tray: the time from exec
// until the tray icon is docked and the first display refresh is done, and the
// resident memory then; median of 10 runs. Then the wake-ups of an idle process
// over a period (60 s unless --idle-seconds says otherwise).
// Targets: under 300 ms, under 60 MB; an idle process wakes only for its
// one-minute timers. Run it under xvfb-run -a; it starts `trayer` itself.
//   bench_startup [--binary PATH] [--runs N] [--idle-seconds S]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>
#include "platform/linux/XcbConnection.h"

using dovra::xcbReply;

namespace {

struct Run {
    double readyMs = 0;
    double iconMs = 0;
    double refreshMs = 0;
    double rssMb = 0;
};

QProcessEnvironment environmentIn(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.path() + "/no-bus");
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("dovra.shell.debug=true"));
    return env;
}

double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Voluntary + involuntary context switches of every thread, by thread name.
std::map<QString, long> switchesByThread(qint64 pid) {
    std::map<QString, long> result;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) continue;
        QString name;
        long switches = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) name = QString::fromUtf8(line.mid(5).trimmed());
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        result[name + QStringLiteral(" (") + tid + QStringLiteral(")")] = switches;
    }
    return result;
}

double cpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 /
           double(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

class Bench {
public:
    explicit Bench(QString binary) : m_binary(std::move(binary)) {}

    bool connect() {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x)) return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        // A docked icon is reparented away from the root: root's substructure events report it.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_x);
        return true;
    }

    bool startTray() {
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
        if (!m_tray.waitForStarted(3000)) return false;
        auto atom =
            xcbReply(xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, 19, "_NET_SYSTEM_TRAY_S0"), nullptr));
        for (int i = 0; i < 200 && atom; ++i) {
            auto owner = xcbReply(
                xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, atom->atom), nullptr));
            if (owner && owner->owner != XCB_WINDOW_NONE) return true;
            QThread::msleep(10);
        }
        return false;
    }

    void stopTray() {
        m_tray.terminate();
        m_tray.waitForFinished(3000);
    }

    // Starts the binary and waits until it is ready; the process stays running.
    std::optional<Run> start(QProcess& process, const QTemporaryDir& home) {
        drainX();
        process.setProcessEnvironment(environmentIn(home));
        process.setProcessChannelMode(QProcess::SeparateChannels);
        Run run;
        QElapsedTimer clock;
        QEventLoop loop;
        QSocketNotifier xEvents(xcb_get_file_descriptor(m_x), QSocketNotifier::Read);
        QByteArray err;
        const auto check = [&] {
            if (run.iconMs > 0 && run.refreshMs > 0) loop.quit();
        };
        QObject::connect(&xEvents, &QSocketNotifier::activated, [&] {
            while (auto* event = xcb_poll_for_event(m_x)) {
                if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY && run.iconMs == 0) {
                    auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                    if (reparent->parent != m_root) run.iconMs = double(clock.nsecsElapsed()) / 1e6;
                }
                std::free(event);
            }
            check();
        });
        QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
            err += process.readAllStandardError();
            if (run.refreshMs == 0 && err.contains("first display refresh done"))
                run.refreshMs = double(clock.nsecsElapsed()) / 1e6;
            check();
        });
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
        run.readyMs = std::max(run.iconMs, run.refreshMs);
        run.rssMb = residentMb(process.processId());
        return run;
    }

    static void stop(QProcess& process) {
        process.terminate();
        process.waitForFinished(5000);
    }

private:
    void drainX() {
        while (auto* event = xcb_poll_for_event(m_x)) std::free(event);
    }

    QString m_binary;
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = 0;
    QProcess m_tray;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/dovra");
    int runs = 10;
    int idleSeconds = 60;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--binary")) binary = args[i + 1];
        if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--idle-seconds")) idleSeconds = args[i + 1].toInt();
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("startup: no DISPLAY; run it under xvfb-run -a\n");
        return 0;
    }
    Bench bench(binary);
    if (!bench.connect() || !bench.startTray()) {
        std::fprintf(stderr, "startup: needs an X server and trayer\n");
        return 1;
    }

    std::vector<double> ready, icon, refresh, rss;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        QProcess process;
        const auto run = bench.start(process, home);
        if (!run) {
            Bench::stop(process);
            bench.stopTray();
            return 1;
        }
        ready.push_back(run->readyMs);
        icon.push_back(run->iconMs);
        refresh.push_back(run->refreshMs);
        // Memory once the first events have settled.
        QThread::msleep(500);
        rss.push_back(residentMb(process.processId()));
        Bench::stop(process);
    }
    std::printf(
        "startup: %d runs, median exec -> ready %.1f ms (tray icon docked %.1f ms, first display refresh "
        "%.1f ms); target < 300 ms\n",
        runs, median(ready), median(icon), median(refresh));
    std::printf("startup: median resident memory after start %.1f MB; target < 60 MB\n", median(rss));

    if (idleSeconds > 0) {
        QTemporaryDir home;
        QProcess process;
        if (!bench.start(process, home)) return 1;
        QThread::msleep(2000);
        const auto before = switchesByThread(process.processId());
        const double cpuBefore = cpuMs(process.processId());
        QThread::sleep(idleSeconds);
        const auto after = switchesByThread(process.processId());
        const double cpu = cpuMs(process.processId()) - cpuBefore;
        long total = 0;
        for (const auto& [thread, count] : after) {
            const auto it = before.find(thread);
            const long woke = count - (it == before.end() ? 0 : it->second);
            total += woke;
            std::printf("startup: idle %d s, thread %s: %ld wake-ups\n", idleSeconds, qPrintable(thread),
                        woke);
        }
        std::printf("startup: idle %d s: %ld wake-ups in all, %.0f ms CPU\n", idleSeconds, total, cpu);
        Bench::stop(process);
    }
    bench.stopTray();
    return 0;
}
