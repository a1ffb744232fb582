/*
 * Tells from the environment whether this is a Wayland session and logs a notice once at start.
 */
#include "shell/SessionCheck.h"

#include "core/Log.h"

namespace dovra {

QString SessionCheck::waylandNotice(const QProcessEnvironment& environment) {
    // Either a session type of "wayland" (any case, spaces trimmed) or any non-empty
    // WAYLAND_DISPLAY is enough.
    const bool wayland = environment.value(QStringLiteral("XDG_SESSION_TYPE"))
                                 .trimmed()
                                 .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
                         !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (!wayland) return {};
    return QStringLiteral(
        "Dovra: this is a Wayland session: software dimming, Night Shift and global shortcuts need an X11 "
        "session and do nothing here; the built-in panel still works, and so do DDC/CI monitors whose EDID "
        "XWayland shows (without it Dovra leaves a monitor alone).");
}

void SessionCheck::reportAtStart() {
    const QString notice = waylandNotice(QProcessEnvironment::systemEnvironment());
    // Outside Wayland nothing is logged.
    if (!notice.isEmpty()) logLine(notice);
}

}  // namespace dovra
