#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>

#include "platform/GammaTables.h"
#include "platform/linux/RandrEventWatch.h"
#include "platform/linux/XcbConnection.h"

namespace dovra {

// Display gamma through the RandR gamma ramp of the CRTC that drives the
// output (the display id is the output's XID). Ramps of another length than
// 256 are resampled both ways. Used from one thread, the one that created it.
class RandrGammaTables final : public GammaTables {
public:
    // Null, with the reason in `error`, when there is no X display with RandR.
    static std::unique_ptr<RandrGammaTables> create(QString* error = nullptr,
                                                    const QByteArray& displayName = {});
    RandrGammaTables(std::unique_ptr<XcbConnection> connection, std::unique_ptr<RandrEventWatch> events);
    ~RandrGammaTables() override;

    bool read(DisplayId id, GammaTable& table) override;
    bool write(DisplayId id, const GammaTable& table) override;

private:
    struct Target {
        xcb_randr_crtc_t crtc = XCB_NONE;
        uint16_t gammaSize = 0;
    };

    // The CRTC and ramp length of an output, asked of the server unless known since the last reconfiguration.
    std::optional<Target> target(DisplayId id, bool* cached);
    bool send(const Target& target, const GammaTable& table);

    std::unique_ptr<XcbConnection> m_connection;
    std::unique_ptr<RandrEventWatch> m_events;
    std::map<DisplayId, Target> m_targets;
};

}  // namespace dovra
