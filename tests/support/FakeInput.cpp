/*
 * Sends fake pointer and key events to the X server through the XTEST extension, on the caller's
 * own xcb connection. The constructor asks whether the server has XTEST. Each public call then
 * builds one 36-byte FakeInput request and passes it to xcb_send_request. Pointer calls flush the
 * connection straight away. Key calls do not flush, so their requests stay queued with the
 * connection's later requests until something flushes it.
 */
#include "support/FakeInput.h"

#include <xcb/xcbext.h>

#include <sys/uio.h>

#include "platform/linux/XcbConnection.h"

namespace dovra::test {

namespace {

// xcb_get_extension_data looks up and caches the extension's data for each connection under this
// struct, so every request must pass the same object.
xcb_extension_t xtestExtension = {"XTEST", 0};

// XTestFakeInput (minor opcode 2); xcb fills in the major opcode and the length.
struct FakeInputRequest {
    uint8_t majorOpcode = 0;
    uint8_t minorOpcode = 0;
    uint16_t length = 0;
    uint8_t type = 0;
    uint8_t detail = 0;
    uint16_t pad0 = 0;
    uint32_t time = 0;  // now
    uint32_t root = 0;
    uint32_t pad1[2] = {};
    int16_t rootX = 0;
    int16_t rootY = 0;
    uint32_t pad2 = 0;
    uint16_t pad3 = 0;
    uint8_t pad4 = 0;
    uint8_t deviceId = 0;
};
// 36 bytes are nine four-byte units, the length xcb writes into the request header.
static_assert(sizeof(FakeInputRequest) == 36);

}  // namespace

FakeInput::FakeInput(xcb_connection_t* x, xcb_window_t root) : m_x(x), m_root(root) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_x, &xtestExtension);
    // When the server lacks XTEST this stays false, but send still issues requests; callers check
    // available() first.
    m_available = extension && extension->present;
}

void FakeInput::send(uint8_t type, uint8_t detail, QPoint rootPos) {
    FakeInputRequest request;
    request.type = type;
    request.detail = detail;
    request.root = m_root;
    request.rootX = int16_t(rootPos.x());
    request.rootY = int16_t(rootPos.y());
    // xcb_send_request uses the two entries before the request's own.
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    // One iovec, the XTEST extension, minor opcode 2, and isvoid set because FakeInput has no
    // reply.
    const xcb_protocol_request_t protocol = {1, &xtestExtension, 2, 1};
    xcb_send_request(m_x, 0, parts + 2, &protocol);
}

void FakeInput::moveTo(QPoint rootPos) {
    // For a motion event a detail of 0 makes the position absolute on m_root.
    send(XCB_MOTION_NOTIFY, 0, rootPos);
    xcb_flush(m_x);
}

void FakeInput::press(int button) {
    send(XCB_BUTTON_PRESS, uint8_t(button));
    xcb_flush(m_x);
}

void FakeInput::release(int button) {
    send(XCB_BUTTON_RELEASE, uint8_t(button));
    xcb_flush(m_x);
}

// All three requests go out in one flush, in this order, so the press lands where the pointer was
// just moved.
void FakeInput::click(QPoint rootPos, int button) {
    send(XCB_MOTION_NOTIFY, 0, rootPos);
    send(XCB_BUTTON_PRESS, uint8_t(button));
    send(XCB_BUTTON_RELEASE, uint8_t(button));
    xcb_flush(m_x);
}

}  // namespace dovra::test
