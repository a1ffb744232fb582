#include "shell/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dovra {

namespace {
int g_fds[2] = {-1, -1};

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t quitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kQuitSignals) sigaddset(&set, signal);
    return set;
}

void onSignal(int signal) {
    // Only async-signal-safe work here: hand the number to the main loop, and
    // leave errno as the interrupted code had it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] auto written = ::write(g_fds[0], &byte, 1);
    errno = savedErrno;
}
}  // namespace

void QuitSignals::holdUntilHandled() {
    const sigset_t set = quitSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so a burst of signals filling the socket never stalls the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) == 0) {
        m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            unsigned char byte = 0;
            if (::read(g_fds[1], &byte, 1) == 1) emit quitRequested(byte);
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
    }
    // A signal held since start-up is handled right here (without a socket it
    // ends the process, as it would have before).
    const sigset_t set = quitSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

QuitSignals::~QuitSignals() {
    for (int signal : kQuitSignals) ::signal(signal, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    for (int& fd : g_fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace dovra
