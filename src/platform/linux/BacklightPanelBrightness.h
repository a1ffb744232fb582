#pragma once

#include <QString>

#include <cstdint>
#include <functional>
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
class BacklightPanelBrightness final : public PanelBrightness {
public:
    // Asks the session manager to set `device` of the "backlight" subsystem to
    // `value`; true when it did. Empty: go straight to the file.
    using SessionSetter = std::function<bool(const QString& device, uint32_t value)>;

    explicit BacklightPanelBrightness(QString sysfsRoot = QStringLiteral("/sys"),
                                      SessionSetter sessionSetter = logindSetter());

    // org.freedesktop.login1.Session.SetBrightness on the caller's session, over the system bus.
    static SessionSetter logindSetter();

    // True when any backlight device exists.
    bool isAvailable() override;
    // Level clamped to 0-1 (not a number: 0), scaled to max_brightness and rounded.
    bool setBrightness(DisplayId displayId, double level) override;

    // The device setBrightness() would drive, by its directory name.
    std::optional<QString> chosenDevice() const;

private:
    const QString backlightRoot_;
    const SessionSetter sessionSetter_;
};

}  // namespace dovra
