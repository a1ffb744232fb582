/*
 * Answers display queries by asking the X server's RandR extension over one xcb connection, and
 * forwards RandR change events to registered callbacks. outputs() is the base listing,
 * activeDisplayList() filters it, and mainDisplayId() builds on that list. The EDID-derived
 * numbers fetch and parse the EDID property anew on each call, so nothing is cached. Where two
 * answers are needed, both requests go out before either reply is read, so the round trips
 * overlap. Events arrive on a second connection, owned by a RandrEventWatch opened on the first
 * callback registration.
 */
#include "platform/linux/RandrDisplayServices.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <array>
#include <utility>

#include "core/Log.h"
#include "platform/linux/Edid.h"

namespace dovra {

namespace {

// The largest EDID (256 blocks of 128 bytes), in 32-bit units: outputs are tied to
// DRM connectors by the whole EDID, extension blocks included.
constexpr uint32_t kEdidLongs = 256 * 128 / 4;
// Matched case-sensitively at the start of the name, so "eDP-1" and "LVDS1" count as built in but
// "edp-1" does not.
constexpr std::array<QLatin1StringView, 4> kBuiltinPrefixes = {
    QLatin1StringView("eDP"), QLatin1StringView("LVDS"), QLatin1StringView("LCD"), QLatin1StringView("DSI")};

// The connection state is checked first because a broken connection yields no error struct; code 0
// appears only when the connection is fine and no error struct came back.
QString xcbFailure(xcb_connection_t* c, const xcb_generic_error_t* error) {
    if (const int code = xcb_connection_has_error(c))
        return QStringLiteral("X connection lost (xcb error %1)").arg(code);
    return QStringLiteral("RandR screen resources unavailable (X error %1)")
        .arg(error ? error->error_code : 0);
}

}  // namespace

// Fails only when the connection cannot be opened, leaving in error whatever XcbConnection::open
// wrote there.
std::unique_ptr<RandrDisplayServices> RandrDisplayServices::create(QString* error,
                                                                   const QByteArray& displayName) {
    auto connection = XcbConnection::open(error, displayName);
    if (!connection) return nullptr;
    return std::make_unique<RandrDisplayServices>(std::move(connection));
}

// The atoms are interned once; edid() checks the EDID atom and isBuiltin() the Panel atom against
// XCB_ATOM_NONE before relying on them.
RandrDisplayServices::RandrDisplayServices(std::unique_ptr<XcbConnection> connection)
    : m_connection(std::move(connection)),
      m_edidAtom(m_connection->internAtom("EDID")),
      m_connectorTypeAtom(m_connection->internAtom("ConnectorType")),
      m_panelAtom(m_connection->internAtom("Panel")) {}

RandrDisplayServices::~RandrDisplayServices() = default;

std::optional<std::vector<RandrDisplayServices::Output>> RandrDisplayServices::outputs(QString* error) {
    xcb_connection_t* c = m_connection->get();
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, m_connection->root()), &rawError));
    XcbError failure(rawError);
    if (!resources) {
        if (error) *error = xcbFailure(c, failure.get());
        return std::nullopt;
    }
    const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());

    // Ask for every output before reading any answer: one round trip in all.
    std::vector<xcb_randr_get_output_info_cookie_t> cookies;
    cookies.reserve(size_t(count));
    for (int i = 0; i < count; ++i) cookies.push_back(xcb_randr_get_output_info(c, ids[i], XCB_CURRENT_TIME));

    std::vector<Output> result;
    result.reserve(size_t(count));
    // Replies are taken in request order, pairing cookies[i] with ids[i], so the result keeps the
    // server's output order minus vanished outputs.
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_randr_get_output_info_reply_t> info(
            xcb_randr_get_output_info_reply(c, cookies[size_t(i)], nullptr));
        // An output removed since the resources were read is simply gone.
        if (!info) continue;
        Output output;
        output.id = ids[i];
        output.name =
            QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                              xcb_randr_get_output_info_name_length(info.get()));
        output.crtc = info->crtc;
        output.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
        result.push_back(std::move(output));
    }
    return result;
}

// Only a connected output with a CRTC counts, since a connected output without one is switched
// off. At most capacity ids are gathered, so capacity 0 gives an empty list with no error; a RandR
// failure gives no ids and the reason in error.
DisplayServices::DisplayList RandrDisplayServices::activeDisplayList(uint32_t capacity) {
    DisplayList list;
    QString error;
    const auto all = outputs(&error);
    if (!all) {
        list.error = error;
        return list;
    }
    for (const Output& output : *all) {
        if (list.ids.size() >= capacity) break;
        if (output.connected && output.crtc != XCB_NONE) list.ids.push_back(output.id);
    }
    return list;
}

QByteArray RandrDisplayServices::edid(DisplayId output) {
    if (m_edidAtom == XCB_ATOM_NONE) return {};
    xcb_connection_t* c = m_connection->get();
    // Asks for up to kEdidLongs 32-bit units (32768 bytes) from offset 0, of any type, without
    // deleting the property or reading pending changes.
    XcbReply<xcb_randr_get_output_property_reply_t> reply(xcb_randr_get_output_property_reply(
        c, xcb_randr_get_output_property(c, output, m_edidAtom, XCB_ATOM_ANY, 0, kEdidLongs, 0, 0), nullptr));
    // Only an 8-bit property holds EDID bytes; a missing property or another format gives an empty
    // array.
    if (!reply || reply->format != 8) return {};
    return QByteArray(reinterpret_cast<const char*>(xcb_randr_get_output_property_data(reply.get())),
                      xcb_randr_get_output_property_data_length(reply.get()));
}

QString RandrDisplayServices::outputName(DisplayId output) {
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
    if (!info) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                             xcb_randr_get_output_info_name_length(info.get()));
}

// Each of the three numbers costs an EDID round trip and a parse, and is 0 when the output has no
// EDID or it does not parse.
uint32_t RandrDisplayServices::vendorNumber(DisplayId id) {
    const auto parsed = Edid::parse(edid(id));
    return parsed ? parsed->vendorNumber : 0;
}

uint32_t RandrDisplayServices::modelNumber(DisplayId id) {
    const auto parsed = Edid::parse(edid(id));
    return parsed ? parsed->productCode : 0;
}

uint32_t RandrDisplayServices::serialNumber(DisplayId id) {
    const auto parsed = Edid::parse(edid(id));
    return parsed ? parsed->serialNumber : 0;
}

// A ConnectorType property whose first atom is Panel decides true; otherwise, a missing property
// included, the output's name decides, and an output unknown to the server is not built in.
bool RandrDisplayServices::isBuiltin(DisplayId id) {
    xcb_connection_t* c = m_connection->get();
    const auto typeCookie =
        xcb_randr_get_output_property(c, id, m_connectorTypeAtom, XCB_ATOM_ATOM, 0, 1, 0, 0);
    const auto infoCookie = xcb_randr_get_output_info(c, id, XCB_CURRENT_TIME);

    XcbReply<xcb_randr_get_output_property_reply_t> type(
        xcb_randr_get_output_property_reply(c, typeCookie, nullptr));
    XcbReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(c, infoCookie, nullptr));
    if (type && type->format == 32 && type->type == XCB_ATOM_ATOM && type->num_items >= 1) {
        const auto* atoms =
            reinterpret_cast<const xcb_atom_t*>(xcb_randr_get_output_property_data(type.get()));
        // Without the m_panelAtom check, an unset first atom would match a Panel atom that could
        // not be interned.
        if (atoms[0] == m_panelAtom && m_panelAtom != XCB_ATOM_NONE) return true;
    }
    if (!info) return false;
    return isBuiltinName(
        QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                          xcb_randr_get_output_info_name_length(info.get())));
}

bool RandrDisplayServices::isBuiltinName(const QString& outputName) {
    return std::any_of(kBuiltinPrefixes.begin(), kBuiltinPrefixes.end(),
                       [&](QLatin1StringView prefix) { return outputName.startsWith(prefix); });
}

// The primary output is sent for before the active list is gathered, so its reply comes back
// during that list's round trips. The primary is used only when it is active; otherwise the first
// active output in server order, or 0 when there is none.
DisplayId RandrDisplayServices::mainDisplayId() {
    xcb_connection_t* c = m_connection->get();
    const auto primaryCookie = xcb_randr_get_output_primary(c, m_connection->root());
    const DisplayList active = activeDisplayList(UINT32_MAX);
    XcbReply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(c, primaryCookie, nullptr));
    if (primary && primary->output != XCB_NONE &&
        std::find(active.ids.begin(), active.ids.end(), primary->output) != active.ids.end())
        return primary->output;
    return active.ids.empty() ? 0 : active.ids.front();
}

// Only a registration that finds no event watch opens one; when opening fails, the callback stays
// stored and the next registration tries again. The watch's handler captures this, and m_events,
// declared last, is destroyed first, so the handler never outlives the object.
void RandrDisplayServices::registerReconfigurationCallback(ReconfigurationCallback callback) {
    std::lock_guard lock(m_mutex);
    m_callbacks.push_back(std::move(callback));
    if (m_events) return;
    // The event connection exists only once somebody listens. Output properties
    // are left out: the desktop changes some of them (a "Backlight" property
    // follows its brightness keys) without reconfiguring anything.
    QString error;
    m_events = RandrEventWatch::open(
        m_connection->displayName(),
        XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
            XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE,
        [this](const RandrEventWatch::Event& event) { deliver(event); }, &error);
    // A watch opened on a thread without an event loop selects events, but this class never calls
    // drain(), so nothing reads them.
    if (!m_events)
        qCWarning(lcDisplay) << "display changes will go unnoticed:" << error;
    else if (!QAbstractEventDispatcher::instance())
        qCWarning(lcDisplay) << "display changes will go unnoticed: no event loop on this thread";
}

// Each event kind maps to exactly one flag per call, and Other events reach no callback;
// event.output is XCB_NONE except for output changes.
void RandrDisplayServices::deliver(const RandrEventWatch::Event& event) {
    using Kind = RandrEventWatch::Event::Kind;
    uint32_t flags = 0;
    switch (event.kind) {
        case Kind::ScreenChange: flags = kScreenChangedFlag; break;
        case Kind::CrtcChange: flags = kCrtcChangedFlag; break;
        case Kind::OutputChange: flags = kOutputChangedFlag; break;
        case Kind::Other: return;
    }
    std::vector<ReconfigurationCallback> callbacks;
    {
        std::lock_guard lock(m_mutex);
        // Copying means callbacks registered during delivery are not called for this event, only
        // from the next one on.
        callbacks = m_callbacks;
    }
    // Called without the lock so that a callback may register another one.
    for (const auto& callback : callbacks) callback(event.output, flags);
}

}  // namespace dovra
