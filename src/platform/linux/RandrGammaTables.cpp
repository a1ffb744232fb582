#include "platform/linux/RandrGammaTables.h"

#include <span>
#include <utility>

#include "core/Log.h"
#include "platform/GammaRamp.h"

namespace dovra {

std::unique_ptr<RandrGammaTables> RandrGammaTables::create(QString* error, const QByteArray& displayName) {
    auto connection = XcbConnection::open(error, displayName);
    if (!connection) return nullptr;
    // Any CRTC, output or screen change may move an output to another CRTC.
    auto events =
        RandrEventWatch::open(connection->displayName(),
                              XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                  XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE,
                              nullptr, error);
    if (!events) return nullptr;
    return std::make_unique<RandrGammaTables>(std::move(connection), std::move(events));
}

RandrGammaTables::RandrGammaTables(std::unique_ptr<XcbConnection> connection,
                                   std::unique_ptr<RandrEventWatch> events)
    : m_connection(std::move(connection)), m_events(std::move(events)) {}

RandrGammaTables::~RandrGammaTables() = default;

std::optional<RandrGammaTables::Target> RandrGammaTables::target(DisplayId id, bool* cached) {
    // Any change read since the targets were asked for voids them, whether the
    // main loop read it or this call does.
    if (m_events) {
        m_events->drain();
        if (m_events->changeCount() != m_targetsChangeCount) {
            m_targets.clear();
            m_targetsChangeCount = m_events->changeCount();
        }
    } else {
        // Without an event watch nothing tells when the layout changes, so nothing is kept.
        m_targets.clear();
    }

    if (const auto it = m_targets.find(id); it != m_targets.end()) {
        *cached = true;
        return it->second;
    }
    *cached = false;
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, id, XCB_CURRENT_TIME), nullptr));
    if (!info || info->crtc == XCB_NONE) return std::nullopt;
    XcbReply<xcb_randr_get_crtc_gamma_size_reply_t> size(
        xcb_randr_get_crtc_gamma_size_reply(c, xcb_randr_get_crtc_gamma_size(c, info->crtc), nullptr));
    if (!size || size->size == 0) return std::nullopt;
    const Target found{info->crtc, size->size};
    m_targets[id] = found;
    return found;
}

bool RandrGammaTables::read(DisplayId id, GammaTable& table, RawGammaRamp& ramp) {
    bool cached = false;
    const auto found = target(id, &cached);
    if (!found) return false;
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_randr_get_crtc_gamma_reply_t> reply(
        xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, found->crtc), nullptr));
    if (!reply) {
        m_targets.erase(id);
        return false;
    }
    const size_t size = reply->size;
    const std::span red(xcb_randr_get_crtc_gamma_red(reply.get()), size);
    const std::span green(xcb_randr_get_crtc_gamma_green(reply.get()), size);
    const std::span blue(xcb_randr_get_crtc_gamma_blue(reply.get()), size);
    // Whatever the server reports, even the all-black ramp of a server without
    // gamma support (Xvfb among them): the gamma service judges whether it can
    // be an original.
    ramp.red.assign(red.begin(), red.end());
    ramp.green.assign(green.begin(), green.end());
    ramp.blue.assign(blue.begin(), blue.end());
    table = GammaRamp::toTable(ramp);
    return true;
}

size_t RandrGammaTables::rampSize(DisplayId id) {
    bool cached = false;
    const auto found = target(id, &cached);
    return found ? found->gammaSize : 0;
}

bool RandrGammaTables::write(DisplayId id, const GammaTable& table) {
    return writeLevels(id, [&table](size_t size) {
        return RawGammaRamp{GammaRamp::toLevels(table.red, size), GammaRamp::toLevels(table.green, size),
                            GammaRamp::toLevels(table.blue, size)};
    });
}

bool RandrGammaTables::writeRamp(DisplayId id, const RawGammaRamp& ramp) {
    return writeLevels(id, [&ramp](size_t size) { return GammaRamp::resized(ramp, size); });
}

bool RandrGammaTables::writeLevels(DisplayId id, const std::function<RawGammaRamp(size_t)>& levels) {
    bool cached = false;
    const auto found = target(id, &cached);
    if (!found) return false;
    if (send(*found, levels(found->gammaSize))) return true;
    m_targets.erase(id);
    // What was known may have gone stale before its event arrived: ask again once.
    if (!cached) return false;
    const auto fresh = target(id, &cached);
    return fresh && send(*fresh, levels(fresh->gammaSize));
}

bool RandrGammaTables::send(const Target& target, const RawGammaRamp& ramp) {
    xcb_connection_t* c = m_connection->get();
    XcbError error(xcb_request_check(
        c, xcb_randr_set_crtc_gamma_checked(c, target.crtc, target.gammaSize, ramp.red.data(),
                                            ramp.green.data(), ramp.blue.data())));
    if (error) {
        qCDebug(lcGamma) << "set CRTC gamma refused, X error" << error->error_code;
        return false;
    }
    // A lost connection reports no error for the request, only on the connection.
    return xcb_connection_has_error(c) == 0;
}

}  // namespace dovra
