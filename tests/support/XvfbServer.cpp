/*
 * Starts an Xvfb process that chooses its own display number and reports it over a pipe. start()
 * reads that number into m_display, and stop() terminates the process and clears m_display.
 */
#include "support/XvfbServer.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <unistd.h>

namespace dovra::test {

XvfbServer::XvfbServer() = default;

XvfbServer::~XvfbServer() { stop(); }

bool XvfbServer::start(int screens) {
    // Calling start again while the server runs changes nothing, even with a different screen
    // count.
    if (m_process) return true;
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (exe.isEmpty()) {
        std::fprintf(stderr, "Xvfb is not installed (scripts/setup installs it)\n");
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    m_process = std::make_unique<QProcess>();
    // -displayfd makes the server pick a free display number and write it to the pipe.
    QStringList arguments{QStringLiteral("-displayfd"), QString::number(fds[1])};
    for (int screen = 0; screen < screens; ++screen)
        arguments << QStringLiteral("-screen") << QString::number(screen) << QStringLiteral("1280x1024x24");
    arguments << QStringLiteral("-noreset") << QStringLiteral("-nolisten") << QStringLiteral("tcp");
    m_process->setProgram(exe);
    m_process->setArguments(arguments);
    // The child keeps only the write end; the parent closes its own copy of the write end just
    // below, so read() returns end of file if the server dies without writing.
    m_process->setChildProcessModifier([fd = fds[0]] { ::close(fd); });
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start();
    ::close(fds[1]);
    if (!m_process->waitForStarted(5000)) {
        ::close(fds[0]);
        m_process.reset();
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    // Reads at most 31 bytes, stopping at the first newline: "1\n" gives got 2 and a display of
    // ":1". The zeroed buffer stays terminated.
    char buf[32] = {};
    ssize_t n = 0, got = 0;
    while (got < ssize_t(sizeof buf) - 1 &&
           (n = ::read(fds[0], buf + got, sizeof buf - 1 - size_t(got))) > 0) {
        got += n;
        if (buf[got - 1] == '\n') break;
    }
    ::close(fds[0]);
    // A failed read (-1) or an immediate end of file leaves got at 0, and the started process is
    // then stopped.
    if (got <= 0) {
        std::fprintf(stderr, "Xvfb did not report its display\n");
        stop();
        return false;
    }
    m_display = ":" + QByteArray(buf, int(got)).trimmed();
    return true;
}

void XvfbServer::stop() {
    if (!m_process) return;
    m_process->terminate();
    // Waits up to three seconds; the QProcess is reset whether or not the server has exited by
    // then.
    m_process->waitForFinished(3000);
    m_process.reset();
    m_display.clear();
}

}  // namespace dovra::test
