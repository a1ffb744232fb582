#pragma once

#include <QByteArray>
#include <QRect>

#include <xcb/xcb.h>

namespace dovra::test {

// Another X client on the session's display: one plain window that counts the
// button presses it receives, and can try to take the pointer as any client may.
class SecondClient {
public:
    SecondClient(const QByteArray& display, const QRect& area);
    ~SecondClient();

    bool isValid() const { return m_window != 0; }
    const QRect& area() const { return m_area; }
    // Reads what has arrived; the presses received so far.
    int presses();
    // Grabs the pointer and lets it go again: false when another client holds it.
    bool canGrabPointer();

private:
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_window = 0;
    QRect m_area;
    int m_presses = 0;
};

}  // namespace dovra::test
