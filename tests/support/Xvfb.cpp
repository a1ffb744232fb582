/*
 * Keeps at most one XvfbServer for the whole program. A second startXvfb call reuses it. DISPLAY
 * is set only after a successful start.
 */
#include "support/Xvfb.h"

#include "support/XvfbServer.h"

namespace dovra::test {

namespace {
XvfbServer* g_server = nullptr;
}  // namespace

bool startXvfb() {
    if (g_server) return true;
    auto* server = new XvfbServer;
    if (!server->start()) {
        delete server;
        return false;
    }
    g_server = server;
    // Only this process's environment changes; child processes started afterwards inherit it.
    qputenv("DISPLAY", g_server->display());
    return true;
}

void stopXvfb() {
    delete g_server;
    g_server = nullptr;
}

QByteArray xvfbDisplay() { return g_server ? g_server->display() : QByteArray(); }

}  // namespace dovra::test
