#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "support/Xvfb.h"

namespace dovra::test {

namespace {
QProcess* g_xvfb = nullptr;
QByteArray g_display;
}  // namespace

bool startXvfb() {
    if (g_xvfb) return true;
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (exe.isEmpty()) {
        std::fprintf(stderr, "Xvfb is not installed (scripts/setup installs it)\n");
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    g_xvfb = new QProcess;
    // -displayfd makes the server pick a free display number and write it to the pipe.
    g_xvfb->setProgram(exe);
    g_xvfb->setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-noreset"),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    g_xvfb->setChildProcessModifier([fd = fds[0]] { ::close(fd); });
    g_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    g_xvfb->start();
    ::close(fds[1]);
    if (!g_xvfb->waitForStarted(5000)) {
        ::close(fds[0]);
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    char buf[32] = {};
    ssize_t n = 0, got = 0;
    while (got < ssize_t(sizeof buf) - 1 &&
           (n = ::read(fds[0], buf + got, sizeof buf - 1 - size_t(got))) > 0) {
        got += n;
        if (buf[got - 1] == '\n') break;
    }
    ::close(fds[0]);
    if (got <= 0) {
        std::fprintf(stderr, "Xvfb did not report its display\n");
        return false;
    }
    g_display = ":" + QByteArray(buf, int(got)).trimmed();
    qputenv("DISPLAY", g_display);
    return true;
}

void stopXvfb() {
    if (!g_xvfb) return;
    g_xvfb->terminate();
    g_xvfb->waitForFinished(3000);
    delete g_xvfb;
    g_xvfb = nullptr;
    g_display.clear();
}

QByteArray xvfbDisplay() { return g_display; }

}  // namespace dovra::test
