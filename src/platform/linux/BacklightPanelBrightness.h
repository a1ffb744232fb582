#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/PanelBrightness.h"

namespace dovra {

// The panel backlight in <sysfs>/class/backlight, set through systemd-logind
// (no root needed while the session is in the foreground), else by writing the
// device's `brightness` file directly.
//
// Device choice, re-read at every call: `type` "firmware", then "platform",
// then "raw" whose DRM connector (the `device` link) is enabled, then "raw"
// whose connector cannot be told; a raw device on a disabled connector is never
// chosen. Ties go to the first name in order. There is one panel, so the display
// id is not used.
//
// The session call is asynchronous, so a slow session manager never holds up
// the caller. One request is in flight at a time; a level set meanwhile waits
// for it, and only the latest level waits, so levels land in the order set. A
// level that neither the session manager nor the file takes is logged as one
// line, "Panel brightness failed: " and the reason.
class BacklightPanelBrightness final : public PanelBrightness {
public:
    // Called once, on the thread that asked, when the session manager has answered:
    // nothing on success, else why it refused.
    using SessionDone = std::function<void(const std::optional<QString>& error)>;
    // Asks the session manager to set `device` of the "backlight" subsystem to
    // `value`. False when the request could not be sent at all (then `done` is
    // never called); `done` may also be called before it returns. Empty: go
    // straight to the file.
    using SessionSetter = std::function<bool(const QString& device, uint32_t value, SessionDone done)>;

    explicit BacklightPanelBrightness(QString sysfsRoot = QStringLiteral("/sys"),
                                      SessionSetter sessionSetter = logindSetter());
    ~BacklightPanelBrightness() override;

    // org.freedesktop.login1.Session.SetBrightness on the caller's session, over
    // the system bus; the answer comes through the caller's event loop.
    static SessionSetter logindSetter();

    // True when any backlight device exists.
    bool isAvailable() override;
    // Level clamped to 0-1 (not a number: 0), scaled to max_brightness and
    // rounded; a raw device gets at least 1 and at least 1 % of max_brightness.
    // True when the level was written or handed to the session manager.
    bool setBrightness(DisplayId displayId, double level) override;
    // The chosen device's `brightness` over its max_brightness.
    std::optional<double> brightness(DisplayId displayId) override;

    // The device setBrightness() would drive, by its directory name.
    std::optional<QString> chosenDevice() const;

private:
    struct Requests;

    const QString backlightRoot_;
    const std::shared_ptr<Requests> requests_;
};

}  // namespace dovra
