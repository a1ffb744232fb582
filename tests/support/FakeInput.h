#pragma once

#include <QPoint>

#include <xcb/xcb.h>

namespace dovra::test {

// Pointer and key input through the XTEST extension, sent straight on the
// caller's own connection: a click's time is known to the microsecond (a
// helper process would add its own start-up), and input goes out in the order
// of the caller's other requests.
class FakeInput {
public:
    FakeInput(xcb_connection_t* x, xcb_window_t root);

    bool available() const { return m_available; }

    void moveTo(QPoint rootPos);
    void press(int button);
    void release(int button);
    // Moves there, presses and releases `button`; flushed.
    void click(QPoint rootPos, int button = 1);
    // Not flushed: a chord goes out as one batch with what comes next.
    void pressKey(xcb_keycode_t keycode) { send(XCB_KEY_PRESS, keycode); }
    void releaseKey(xcb_keycode_t keycode) { send(XCB_KEY_RELEASE, keycode); }

private:
    void send(uint8_t type, uint8_t detail, QPoint rootPos = {});

    xcb_connection_t* m_x;
    xcb_window_t m_root;
    bool m_available = false;
};

}  // namespace dovra::test
