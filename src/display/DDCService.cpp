#include "display/DDCService.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "platform/AppContext.h"

namespace dovra {

QString DDCService::DDCError::caseName() const {
    switch (m_kind) {
        case Kind::framebufferNotFound: return QStringLiteral("framebufferNotFound");
        case Kind::communicationFailed: return QStringLiteral("communicationFailed");
    }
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
    std::array<uint8_t, 7> frame{
        0x51,  // source: the host
        0x84,  // 0x80 | four message bytes follow
        0x03,  // Set VCP Feature
        uint8_t(code), uint8_t(value >> 8), uint8_t(value & 0xFF), 0,
    };
    // The checksum covers the destination address as well as the bytes sent.
    uint8_t checksum = kDDCAddress;
    for (size_t i = 0; i < 6; ++i) checksum ^= frame[i];
    frame[6] = checksum;
    return frame;
}

DDCService::FramebufferSearch DDCService::findFramebuffer(DisplayId displayId) {
    Platform& platform = AppContext::current().platform();
    FramebufferI2C& i2c = *platform.framebufferI2C;
    const auto list = i2c.framebuffers();
    if (!list) return {};

    DisplayServices& services = *platform.displayServices;
    const uint32_t vendor = services.vendorNumber(displayId);
    const uint32_t model = services.modelNumber(displayId);
    const uint32_t serial = services.serialNumber(displayId);

    FramebufferSearch result;
    result.listAvailable = true;
    const FramebufferI2C::Framebuffer* candidate = nullptr;
    for (const auto& framebuffer : *list) {
        for (const auto& attached : framebuffer.displays) {
            if (attached.vendorId != vendor || attached.productId != model) continue;
            if (serial == 0 || serial == attached.serialNumber) {
                result.framebuffer = framebuffer;
                return result;
            }
            // Same model, other serial: a second monitor of the model, or this one
            // with a serial reported differently. The last one wins.
            candidate = &framebuffer;
        }
    }
    if (candidate) {
        result.framebuffer = *candidate;
        return result;
    }

    // Fall back only to a framebuffer that drives no identified display, so a
    // write meant for an unmatched display never reaches another monitor.
    for (const auto& framebuffer : *list) {
        const bool drivesIdentified =
            std::any_of(framebuffer.displays.begin(), framebuffer.displays.end(),
                        [](const auto& d) { return d.vendorId != 0 && d.productId != 0; });
        if (drivesIdentified) continue;
        const auto count = i2c.i2cBusCount(framebuffer);
        if (count && *count > 0) {
            result.framebuffer = framebuffer;
            return result;
        }
    }
    return result;
}

void DDCService::writeVCP(DisplayId displayId, VCPCode code, uint16_t value) {
    const FramebufferSearch search = findFramebuffer(displayId);
    if (!search.listAvailable) throw DDCError(DDCError::Kind::framebufferNotFound);
    if (!search.framebuffer) throw DDCError(DDCError::Kind::communicationFailed);

    const auto frame = buildFrame(code, value);
    FramebufferI2C& i2c = *AppContext::current().platform().framebufferI2C;
    const auto count = i2c.i2cBusCount(*search.framebuffer);
    if (!count || *count == 0) throw DDCError(DDCError::Kind::communicationFailed);
    for (uint32_t bus = 0; bus < *count; ++bus) {
        if (i2c.send(*search.framebuffer, bus, kDDCAddress, frame)) return;
        qCDebug(lcDdc) << "bus" << bus << "of" << search.framebuffer->name << "refused the write";
    }
    throw DDCError(DDCError::Kind::communicationFailed);
}

bool DDCService::setBuiltInBrightness(float level) {
    Platform& platform = AppContext::current().platform();
    PanelBrightness& panel = *platform.panelBrightness;
    if (!panel.isAvailable()) return false;
    // The panel call acts on the main display, and only when that is the built-in panel.
    DisplayServices& services = *platform.displayServices;
    const DisplayId mainId = services.mainDisplayId();
    if (mainId == 0 || !services.isBuiltin(mainId)) return false;
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(double(level), 0.0, 1.0);
    return panel.setBrightness(mainId, clamped);
}

}  // namespace dovra
