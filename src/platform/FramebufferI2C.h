#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dovra {

// The framebuffers (display outputs) of the graphics hardware, the displays
// attached to each, and their I2C buses for DDC/CI. Used from the DDC/CI worker
// thread, and at each display refresh from the main thread (which sends
// nothing); implementations are thread-safe and touch no main-thread state.
class FramebufferI2C {
public:
    struct AttachedDisplay {
        // Parsed from `edid`, for diagnostics only: many monitors share these
        // numbers, so a display is never tied to a framebuffer by them.
        uint32_t vendorId = 0;  // 0 when not known
        uint32_t productId = 0;
        uint32_t serialNumber = 0;
        // The whole EDID as the framebuffer reports it; empty when unreadable.
        QByteArray edid{};
    };
    struct Framebuffer {
        QString name;  // the connector, "card0-DP-1"
        std::vector<AttachedDisplay> displays;
    };

    // A DDC/CI host must wait 50 ms after a Set VCP Feature write; monitors drop faster messages.
    static constexpr std::chrono::milliseconds kMessageSpacing{50};

    virtual ~FramebufferI2C() = default;
    // Absent when the list cannot be obtained.
    virtual std::optional<std::vector<Framebuffer>> framebuffers() = 0;
    // Absent when the count cannot be read.
    virtual std::optional<uint32_t> i2cBusCount(const Framebuffer& framebuffer) = 0;
    // One write transaction of `bytes` to the 8-bit I2C address `address` on bus
    // `bus` of the framebuffer. True when the bus accepted it; false also when
    // the bus cannot carry such a message (an SMBus-only adapter), and when
    // `abandon` is set by the time the bus is free to take it (nothing is sent).
    virtual bool send(const Framebuffer& framebuffer, uint32_t bus, uint8_t address,
                      std::span<const uint8_t> bytes, const std::atomic_bool* abandon = nullptr) = 0;
    // Whether Dovra can open bus `bus` of the framebuffer now and it can carry
    // DDC/CI (plain I2C messages). Sends nothing.
    virtual bool canOpenBus(const Framebuffer& framebuffer, uint32_t bus) = 0;
};

}  // namespace dovra
