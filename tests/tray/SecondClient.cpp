/*
 * Opens a separate X connection and maps one window that listens for button presses. The
 * constructor waits for a round trip, so the window is mapped before isValid can report true.
 * presses() drains the queued events without blocking and keeps a running count. canGrabPointer
 * tries a real grab and releases it at once if it succeeds.
 */
#include "tray/SecondClient.h"

#include "platform/linux/XcbConnection.h"

namespace dovra::test {

SecondClient::SecondClient(const QByteArray& display, const QRect& area) : m_area(area) {
    m_x = xcb_connect(display.constData(), nullptr);
    // On a failed connection m_window stays 0, so isValid is false; the destructor still
    // disconnects the errored connection.
    if (xcb_connection_has_error(m_x)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
    const xcb_window_t window = xcb_generate_id(m_x);
    // The values must follow the order of the mask bits: the back pixel bit comes before the
    // event-mask bit.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(m_x, window);
    // Mapped once the server has answered a request sent after the map.
    auto sync = xcbReply(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    if (sync) m_window = window;
}

SecondClient::~SecondClient() {
    if (m_x) xcb_disconnect(m_x);
}

int SecondClient::presses() {
    // Masking with 0x7F clears the bit that marks events sent by another client, so those presses
    // count too.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x)})
        if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS) ++m_presses;
    return m_presses;
}

bool SecondClient::canGrabPointer() {
    auto grab = xcbReply(xcb_grab_pointer_reply(
        m_x,
        xcb_grab_pointer(m_x, 0, m_window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    // The grab fails when another client already holds the pointer, or when the window is not
    // viewable.
    const bool granted = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    if (granted) xcb_ungrab_pointer(m_x, XCB_CURRENT_TIME);
    // The ungrab has no reply, so the flush is what actually sends it.
    xcb_flush(m_x);
    return granted;
}

}  // namespace dovra::test
