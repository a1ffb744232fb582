#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/linux/XcbConnection.h"

namespace dovra {

// Receives RandR notify events on a connection of its own: no reply is ever
// awaited there, so no request made elsewhere can swallow an event before the
// main loop sees it. Whoever reads the events (the main loop or drain()), each
// screen, CRTC or output change reaches the handler and counts in changeCount(),
// so a user that only polls the count misses none of them.
class RandrEventWatch {
public:
    struct Event {
        enum class Kind { ScreenChange, CrtcChange, OutputChange, Other };
        Kind kind = Kind::Other;
        xcb_randr_output_t output = XCB_NONE;  // set for output changes
    };
    using Handler = std::function<void(const Event&)>;

    // Selects the RandR events of `mask` (xcb_randr_notify_mask_t: screen, CRTC and
    // output changes; other kinds are read and dropped) on the root window of `displayName`. When the calling
    // thread has an event loop, events are handled there as they arrive; otherwise only by drain().
    static std::unique_ptr<RandrEventWatch> open(const QByteArray& displayName, uint16_t mask,
                                                 Handler handler, QString* error = nullptr);
    ~RandrEventWatch();

    RandrEventWatch(const RandrEventWatch&) = delete;
    RandrEventWatch& operator=(const RandrEventWatch&) = delete;

    // Hands every event that has arrived to the handler, without blocking; true when a change was among them.
    bool drain();
    // How many screen, CRTC and output changes have been read so far.
    uint64_t changeCount() const { return m_changeCount; }

private:
    RandrEventWatch(std::unique_ptr<XcbConnection> connection, Handler handler);

    std::unique_ptr<XcbConnection> m_connection;
    Handler m_handler;
    uint64_t m_changeCount = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace dovra
