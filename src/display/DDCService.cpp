/*
 * Writes MCCS Set VCP frames to a display over the I2C buses of the DRM connector that
 * ConnectorTie ties to it, and drives the built-in panel through the platform's PanelBrightness.
 * writeVCP and hasUsableBus both go through findFramebuffer. On a refusal they log the reason
 * through reportRefusal, and on a tie they clear it with forgetRefusal. A mutex guards the map
 * behind that once-per-reason logging. writeVCP tries each bus in turn until one accepts the
 * frame, stops early when told to abandon, and throws DDCError otherwise.
 */
#include "display/DDCService.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "display/ConnectorTie.h"
#include "platform/AppContext.h"

namespace dovra {

QString DDCService::DDCError::caseName() const {
    switch (m_kind) {
        case Kind::framebufferNotFound: return QStringLiteral("framebufferNotFound");
        case Kind::communicationFailed: return QStringLiteral("communicationFailed");
    }
    // Reached only for a value outside the enumerators, like the fallback in what().
    return {};
}

QString DDCService::DDCError::errorDescription() const { return QString::fromLatin1(what()); }

const char* DDCService::DDCError::what() const noexcept {
    switch (m_kind) {
        case Kind::framebufferNotFound: return "Framebuffer not found";
        case Kind::communicationFailed: return "DDC communication failed";
    }
    return "DDC error";
}

DDCService::DDCService() = default;

DDCService& DDCService::shared() { return AppContext::current().instance<DDCService>(); }

std::array<uint8_t, 7> DDCService::buildFrame(VCPCode code, uint16_t value) {
    // For example brightness at 300 puts 0x01 then 0x2C in the value bytes, high byte first; the
    // last byte is filled after the loop.
    std::array<uint8_t, 7> frame{
        0x51,  // source: the host
        0x84,  // 0x80 | four message bytes follow
        0x03,  // Set VCP Feature
        uint8_t(code), uint8_t(value >> 8), uint8_t(value & 0xFF), 0,
    };
    // The checksum covers the destination address as well as the bytes sent.
    uint8_t checksum = kDDCAddress;
    // XORs the destination address with the six bytes before the checksum; frame[6] is excluded by
    // the bound.
    for (size_t i = 0; i < 6; ++i) checksum ^= frame[i];
    frame[6] = checksum;
    return frame;
}

DDCService::FramebufferSearch DDCService::findFramebuffer(DisplayId displayId) {
    Platform& platform = AppContext::current().platform();
    const auto list = platform.framebufferI2C->framebuffers();
    // An empty result: listAvailable false, no framebuffer, no refusal text, which callers treat
    // as "list unavailable" rather than as a refusal.
    if (!list) return {};

    DisplayServices& services = *platform.displayServices;
    const QString outputName = services.outputName(displayId);
    const ConnectorTie tie = ConnectorTie::find(services.edid(displayId), outputName, *list);

    FramebufferSearch result;
    result.listAvailable = true;
    if (const auto index = tie.index())
        result.framebuffer = (*list)[*index];
    else
        result.refusal = tie.explanation(outputName.isEmpty() ? QString::number(displayId) : outputName);
    return result;
}

void DDCService::reportRefusal(DisplayId displayId, const QString& refusal) {
    {
        QMutexLocker lock(&m_refusalsMutex);
        // The first reason for a display is inserted and logged. The same reason again returns
        // without logging, and a different one replaces the stored text and is logged. logLine
        // runs after the lock is released.
        auto [it, inserted] = m_refusalsLogged.try_emplace(displayId, refusal);
        if (!inserted) {
            if (it->second == refusal) return;
            it->second = refusal;
        }
    }
    logLine(refusal);
}

void DDCService::forgetRefusal(DisplayId displayId) {
    QMutexLocker lock(&m_refusalsMutex);
    // Cleared once a tie exists, so a later refusal is logged again even if its text matches the
    // last one.
    m_refusalsLogged.erase(displayId);
}

bool DDCService::hasUsableBus(DisplayId displayId) {
    const FramebufferSearch search = findFramebuffer(displayId);
    if (!search.framebuffer) {
        // When the framebuffer list cannot be obtained nothing is logged, since there is no
        // refusal text.
        if (search.listAvailable) reportRefusal(displayId, search.refusal);
        return false;
    }
    forgetRefusal(displayId);
    FramebufferI2C& i2c = *AppContext::current().platform().framebufferI2C;
    // An unknown bus count counts as zero buses, so the display reports no usable bus.
    const uint32_t count = i2c.i2cBusCount(*search.framebuffer).value_or(0);
    for (uint32_t bus = 0; bus < count; ++bus)
        if (i2c.canOpenBus(*search.framebuffer, bus)) return true;
    return false;
}

bool DDCService::writeVCP(DisplayId displayId, VCPCode code, uint16_t value,
                          const std::atomic_bool* abandon) {
    const FramebufferSearch search = findFramebuffer(displayId);
    // A missing list and a missing tie throw different kinds; only the tie case logs its reason
    // first.
    if (!search.listAvailable) throw DDCError(DDCError::Kind::framebufferNotFound);
    if (!search.framebuffer) {
        reportRefusal(displayId, search.refusal);
        throw DDCError(DDCError::Kind::communicationFailed);
    }
    forgetRefusal(displayId);

    const auto frame = buildFrame(code, value);
    FramebufferI2C& i2c = *AppContext::current().platform().framebufferI2C;
    const auto count = i2c.i2cBusCount(*search.framebuffer);
    // An unknown count and a count of zero are both a communication failure before any frame is
    // built into a send.
    if (!count || *count == 0) throw DDCError(DDCError::Kind::communicationFailed);
    for (uint32_t bus = 0; bus < *count; ++bus) {
        if (i2c.send(*search.framebuffer, bus, kDDCAddress, frame, abandon)) return true;
        // Checked after each failed send, so an abandoned write returns false instead of trying
        // the next bus or throwing.
        if (abandon && *abandon) return false;
        qCDebug(lcDdc) << "bus" << bus << "of" << search.framebuffer->name << "refused the write";
    }
    // Every bus refused the frame.
    throw DDCError(DDCError::Kind::communicationFailed);
}

bool DDCService::setBuiltInBrightness(float level) {
    Platform& platform = AppContext::current().platform();
    PanelBrightness& panel = *platform.panelBrightness;
    if (!panel.isAvailable()) return false;
    // The panel call acts on the main display, and only when that is the built-in panel.
    DisplayServices& services = *platform.displayServices;
    const DisplayId mainId = services.mainDisplayId();
    // A main display id of zero is treated as no main display.
    if (mainId == 0 || !services.isBuiltin(mainId)) return false;
    // NaN becomes 0; any other value is clamped, so 1.4 becomes 1.0 and -0.2 becomes 0.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(double(level), 0.0, 1.0);
    return panel.setBrightness(mainId, clamped);
}

std::optional<float> DDCService::builtInBrightness(DisplayId displayId) {
    // None without a backlight device.
    const std::optional<double> level =
        AppContext::current().platform().panelBrightness->brightness(displayId);
    // A NaN reading is reported as unreadable, like a missing one.
    if (!level || std::isnan(*level)) return std::nullopt;
    return float(std::clamp(*level, 0.0, 1.0));
}

}  // namespace dovra
