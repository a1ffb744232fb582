#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace dovra {

using DisplayId = uint32_t;

// The active displays and their identity numbers as the window system reports
// them. An id names one active display while it stays connected.
class DisplayServices {
public:
    // Called for every display reconfiguration, on any thread.
    using ReconfigurationCallback = std::function<void(DisplayId displayId, uint32_t flags)>;

    struct DisplayList {
        std::vector<DisplayId> ids;
        std::optional<QString> error;  // set when the list could not be obtained
    };

    virtual ~DisplayServices() = default;

    // At most `capacity` active displays, in the platform's order.
    virtual DisplayList activeDisplayList(uint32_t capacity) = 0;
    virtual bool isBuiltin(DisplayId id) = 0;
    // EDID numbers; 0 when unknown (a serial number of 0 means none).
    virtual uint32_t vendorNumber(DisplayId id) = 0;
    virtual uint32_t modelNumber(DisplayId id) = 0;
    virtual uint32_t serialNumber(DisplayId id) = 0;
    // The display's whole EDID; empty when it has none or it cannot be read.
    virtual QByteArray edid(DisplayId id) = 0;
    // The window system's name of the output that drives the display ("DP-1"); empty when unknown.
    virtual QString outputName(DisplayId id) = 0;
    // 0 when there is no display.
    virtual DisplayId mainDisplayId() = 0;
    virtual void registerReconfigurationCallback(ReconfigurationCallback callback) = 0;
};

}  // namespace dovra
