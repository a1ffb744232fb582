#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/GammaTables.h"
#include "platform/linux/RandrEventWatch.h"
#include "platform/linux/XcbConnection.h"

namespace dovra {

// Display gamma through the RandR gamma ramp of the CRTC that drives the
// output (the display id is the output's XID). Tables are resampled both ways
// when the ramp's length is not 256; raw ramps go back as they were read. What
// is known of each output's CRTC is dropped at every screen, CRTC or output
// change the event watch reads. Used from one thread, the one that created it.
class RandrGammaTables final : public GammaTables {
public:
    // Null, with the reason in `error`, when there is no X display with RandR.
    static std::unique_ptr<RandrGammaTables> create(QString* error = nullptr,
                                                    const QByteArray& displayName = {});
    RandrGammaTables(std::unique_ptr<XcbConnection> connection, std::unique_ptr<RandrEventWatch> events);
    ~RandrGammaTables() override;

    bool read(DisplayId id, GammaTable& table, RawGammaRamp& ramp) override;
    size_t rampSize(DisplayId id) override;
    bool write(DisplayId id, const GammaTable& table) override;
    bool writeRamp(DisplayId id, const RawGammaRamp& ramp) override;

private:
    struct Target {
        xcb_randr_crtc_t crtc = XCB_NONE;
        uint16_t gammaSize = 0;
    };

    // The CRTC and ramp length of an output, asked of the server unless known since the last reconfiguration.
    std::optional<Target> target(DisplayId id, bool* cached);
    // Sends the levels made for the CRTC's ramp length; asks again once when a known CRTC refuses.
    bool writeLevels(DisplayId id, const std::function<RawGammaRamp(size_t)>& levels);
    bool send(const Target& target, const RawGammaRamp& ramp);

    std::unique_ptr<XcbConnection> m_connection;
    std::unique_ptr<RandrEventWatch> m_events;
    std::map<DisplayId, Target> m_targets;
    uint64_t m_targetsChangeCount = 0;  // the watch's change count when m_targets was last emptied
};

}  // namespace dovra
