// Start-up of the real binary under an X server with a tray: the time from exec
// until the tray icon is docked and the first display refresh is done, and the
// resident memory then; median of 10 runs. Then one run through the views
// (resident memory after the brightness indicator, with the popover and with
// the settings window open; click to popover mapped; frames during a slider
// drag), and the wake-ups of an idle process over a period (60 s unless
// --idle-seconds says otherwise).
// Targets: under 300 ms, under 60 MB at start; under 55 MB after the
// indicator, 64 MB with the popover, 72 MB with the settings window; a warm
// popover under 20 ms; no frame of a drag over 16 ms; an idle process wakes
// only for its one-minute timers. Run it under bench/with-xvfb.sh; it starts
// `trayer`. --short runs every step once (one start, one warm open, no idle
// period) to show that the steps still work, not to judge the figures.
//   bench_startup [--short] [--binary PATH] [--runs N] [--idle-seconds S] [--snapshots FOLDER]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

#include "AppLauncher.h"
#include "ViewsBench.h"

using dovra::bench::AppLauncher;
using dovra::bench::median;
using dovra::bench::residentMb;

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/dovra");
    const QStringList args = app.arguments();
    const bool brief = args.contains(QStringLiteral("--short"));
    int runs = brief ? 1 : 10;
    int idleSeconds = brief ? 0 : 60;
    QString snapshots;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--binary")) binary = args[++i];
        else if (args[i] == QLatin1String("--runs")) runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--idle-seconds")) idleSeconds = args[++i].toInt();
        else if (args[i] == QLatin1String("--snapshots")) snapshots = args[++i];
    }
    if (!snapshots.isEmpty() && !QDir().mkpath(snapshots)) {
        std::fprintf(stderr, "startup: cannot create the folder %s for --snapshots\n", qPrintable(snapshots));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("startup: no DISPLAY; run it under bench/with-xvfb.sh\n");
        return 0;
    }
    AppLauncher bench(binary);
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
            AppLauncher::stop(process);
            bench.stopTray();
            return 1;
        }
        ready.push_back(run->readyMs);
        icon.push_back(run->iconMs);
        refresh.push_back(run->refreshMs);
        // Memory once the first events have settled.
        QThread::msleep(500);
        rss.push_back(residentMb(process.processId()));
        AppLauncher::stop(process);
    }
    std::printf(
        "startup: %d runs, median exec -> ready %.1f ms (tray icon docked %.1f ms, first display refresh "
        "%.1f ms); target < 300 ms\n",
        runs, median(ready), median(icon), median(refresh));
    std::printf("startup: median resident memory after start %.1f MB; target < 60 MB\n", median(rss));

    dovra::bench::ViewsBench viewsBench(bench);
    if (!snapshots.isEmpty()) viewsBench.setSnapshotFolder(snapshots);
    if (brief) viewsBench.setWarmOpens(1);
    if (const auto views = viewsBench.run()) {
        std::printf("views: scene graph render loop '%s'\n", qPrintable(views->renderLoop));
        const auto mb = [](const dovra::bench::Resident& r) {
            return QString::asprintf("%.1f MB (anonymous %.1f MB)", r.totalMb, r.anonymousMb);
        };
        std::printf("views: resident memory after start %s\n", qPrintable(mb(views->start)));
        std::printf("views: after one brightness step (indicator shown, then hidden) %s; target < 55 MB\n",
                    qPrintable(mb(views->afterHud)));
        std::printf("views: popover open %s; target < 64 MB\n", qPrintable(mb(views->popoverOpen)));
        std::printf("views: popover closed again %s\n", qPrintable(mb(views->popoverClosed)));
        std::printf("views: settings window open, every tab visited %s; target < 72 MB\n",
                    qPrintable(mb(views->settingsOpen)));
        std::printf("views: settings window closed %s\n", qPrintable(mb(views->settingsClosed)));
        std::printf(
            "views: click -> popover mapped cold %.1f ms, warm %.1f ms (median); target warm < 20 ms\n",
            views->coldPopoverMs, views->warmPopoverMs);
        std::printf("views: slider drag across its track: %d frames, longest %.0f ms; target <= 16 ms\n",
                    views->dragFrames, views->longestDragFrameMs);
    } else {
        bench.stopTray();
        return 1;
    }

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
        AppLauncher::stop(process);
    }
    bench.stopTray();
    return 0;
}
