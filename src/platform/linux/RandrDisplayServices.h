#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DisplayServices.h"
#include "platform/linux/RandrEventWatch.h"
#include "platform/linux/XcbConnection.h"

namespace dovra {

// The active displays as X RandR reports them: an active display is a
// connected output driven by a CRTC, and the output's XID is its id. The
// numbers come from the output's EDID property. Every query goes to the server,
// so answers follow reconfigurations at once; xcb makes them safe on any thread.
class RandrDisplayServices final : public DisplayServices {
public:
    // Flags passed to the reconfiguration callbacks: the kind of RandR event.
    // Output property changes are not reconfigurations and are not reported.
    enum ReconfigurationFlag : uint32_t {
        kScreenChangedFlag = 1u << 0,
        kCrtcChangedFlag = 1u << 1,
        kOutputChangedFlag = 1u << 2,
    };

    struct Output {
        DisplayId id = 0;
        QString name;
        xcb_randr_crtc_t crtc = XCB_NONE;
        bool connected = false;
    };

    // Null, with the reason in `error`, when there is no X display with RandR.
    static std::unique_ptr<RandrDisplayServices> create(QString* error = nullptr,
                                                        const QByteArray& displayName = {});
    explicit RandrDisplayServices(std::unique_ptr<XcbConnection> connection);
    ~RandrDisplayServices() override;

    DisplayList activeDisplayList(uint32_t capacity) override;
    bool isBuiltin(DisplayId id) override;
    uint32_t vendorNumber(DisplayId id) override;
    uint32_t modelNumber(DisplayId id) override;
    uint32_t serialNumber(DisplayId id) override;
    // The output's raw "EDID" property, extension blocks included; empty when it has none.
    QByteArray edid(DisplayId output) override;
    QString outputName(DisplayId output) override;
    DisplayId mainDisplayId() override;
    // Callbacks run on the thread of the first registration, which must have an event loop.
    void registerReconfigurationCallback(ReconfigurationCallback callback) override;

    // Every output of the screen in the server's order; absent, with the reason, when RandR fails.
    std::optional<std::vector<Output>> outputs(QString* error = nullptr);
    XcbConnection& connection() { return *m_connection; }
    // Output names that drivers give to built-in panels (eDP-1, LVDS1, DSI-1...).
    static bool isBuiltinName(const QString& outputName);

private:
    void deliver(const RandrEventWatch::Event& event);

    std::unique_ptr<XcbConnection> m_connection;
    xcb_atom_t m_edidAtom;
    xcb_atom_t m_connectorTypeAtom;
    xcb_atom_t m_panelAtom;

    std::mutex m_mutex;  // guards the two members below
    std::vector<ReconfigurationCallback> m_callbacks;
    std::unique_ptr<RandrEventWatch> m_events;
};

}  // namespace dovra
