#pragma once

#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

#include "platform/DisplayServices.h"
#include "platform/FramebufferI2C.h"

namespace dovra {

// Writes MCCS VCP values to external monitors over DDC/CI (Set VCP Feature
// only, nothing is read back) and sets the built-in panel's brightness.
// writeVCP runs on the DDC/CI worker thread; setBuiltInBrightness on the main thread.
class DDCService {
public:
    enum class VCPCode : uint8_t { brightness = 0x10, contrast = 0x12 };

    class DDCError : public std::exception {
    public:
        enum class Kind { framebufferNotFound, communicationFailed };
        explicit DDCError(Kind kind) : m_kind(kind) {}
        Kind kind() const { return m_kind; }
        // "framebufferNotFound", "communicationFailed".
        QString caseName() const;
        // "Framebuffer not found", "DDC communication failed".
        QString errorDescription() const;
        const char* what() const noexcept override;

    private:
        Kind m_kind;
    };

    // The monitor's DDC/CI address (8-bit write form).
    static constexpr uint8_t kDDCAddress = 0x6E;

    DDCService();
    static DDCService& shared();

    // Throws DDCError. False when `abandon` was set before the frame went out
    // (checked before each bus and after the wait for the bus): nothing was sent.
    bool writeVCP(DisplayId displayId, VCPCode code, uint16_t value,
                  const std::atomic_bool* abandon = nullptr);
    // Whether the display is tied to a connector with a bus that Dovra can open
    // now and that carries DDC/CI; only such a display is written over DDC/CI.
    // Why a display has no tie is printed once (again when the reason changes).
    bool hasUsableBus(DisplayId displayId);
    struct FramebufferSearch {
        bool listAvailable = false;  // false: the framebuffer list cannot be obtained
        std::optional<FramebufferI2C::Framebuffer> framebuffer;  // the display's, when it can be told
        QString refusal;  // without a framebuffer: why (one line for the log)
    };
    // The framebuffer tied to the display by its EDID (ConnectorTie); never a guess.
    FramebufferSearch findFramebuffer(DisplayId displayId);
    // True when the panel call was made.
    bool setBuiltInBrightness(float level);
    // The built-in panel's level now (0-1); none when it cannot be read.
    std::optional<float> builtInBrightness(DisplayId displayId);

    // The seven-byte Set VCP Feature frame, source address first.
    static std::array<uint8_t, 7> buildFrame(VCPCode code, uint16_t value);

private:
    // Logs a refused write once per display (again only when the reason changes).
    void reportRefusal(DisplayId displayId, const QString& refusal);
    void forgetRefusal(DisplayId displayId);

    QMutex m_refusalsMutex;
    std::map<DisplayId, QString> m_refusalsLogged;
};

}  // namespace dovra
