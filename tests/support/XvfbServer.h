#pragma once

#include <QByteArray>

#include <memory>

class QProcess;

namespace dovra::test {

// One private Xvfb server on a display number it picks itself, stopped when the
// object goes.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server with `screens` screens of 1280x1024x24 each. False
    // (with the reason on stderr) when Xvfb cannot be started.
    bool start(int screens = 1);
    void stop();
    // ":N" while it runs, else empty.
    const QByteArray& display() const { return m_display; }

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_display;
};

}  // namespace dovra::test
