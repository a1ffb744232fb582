#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

#include "platform/linux/XcbConnection.h"

namespace dovra {

// Receives RandR notify events on a connection of its own: no reply is ever
// awaited there, so no request made elsewhere can swallow an event before the
// main loop sees it.
class RandrEventWatch {
public:
    struct Event {
        enum class Kind { ScreenChange, CrtcChange, OutputChange, OutputProperty, Other };
        Kind kind = Kind::Other;
        xcb_randr_output_t output = XCB_NONE;  // set for output changes and output properties
    };
    using Handler = std::function<void(const Event&)>;

    // Selects the RandR events of `mask` (xcb_randr_notify_mask_t) on the root
    // window of `displayName`. When the calling thread has an event loop, events
    // are handled there as they arrive; otherwise only by drain().
    static std::unique_ptr<RandrEventWatch> open(const QByteArray& displayName, uint16_t mask,
                                                 Handler handler, QString* error = nullptr);
    ~RandrEventWatch();

    RandrEventWatch(const RandrEventWatch&) = delete;
    RandrEventWatch& operator=(const RandrEventWatch&) = delete;

    // Hands every event that has arrived to the handler, without blocking; true when there was one.
    bool drain();

private:
    RandrEventWatch(std::unique_ptr<XcbConnection> connection, Handler handler);

    std::unique_ptr<XcbConnection> m_connection;
    Handler m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace dovra
