/*
 * Tests the Wayland notice against hand-built environments: a notice means Wayland was detected,
 * an empty result means it was not, and the second test pins the notice's full text.
 */
#include <gtest/gtest.h>

#include "shell/SessionCheck.h"

using namespace dovra;

namespace {

TEST(SessionCheck, WaylandSessionsAreNamedOnce) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> variables;
        bool wayland;
    } cases[] = {
        {"nothing set", {}, false},
        {"X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, false},
        {"Wayland session", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, true},
        {"session type in other case", {{"XDG_SESSION_TYPE", "Wayland"}}, true},
        {"only a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {"a Wayland display inside an X11 session",
         {{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-1"}},
         true},
        {"an empty Wayland display", {{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}}, false},
        {"a text console", {{"XDG_SESSION_TYPE", "tty"}}, false},
    };
    for (const auto& c : cases) {
        // The environment starts empty, so the test process's own variables cannot affect a case.
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.variables)
            environment.insert(QLatin1String(name), QLatin1String(value));
        const QString notice = SessionCheck::waylandNotice(environment);
        // An empty notice stands for a session that is not Wayland.
        EXPECT_EQ(!notice.isEmpty(), c.wayland) << c.what;
    }
}

TEST(SessionCheck, NoticeSaysWhatWorksAndWhatDoesNot) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    EXPECT_EQ(
        SessionCheck::waylandNotice(environment),
        "Dovra: this is a Wayland session: software dimming, Night Shift and global shortcuts need an X11 "
        "session and do nothing here; the built-in panel still works, and so do DDC/CI monitors whose EDID "
        "XWayland shows (without it Dovra leaves a monitor alone).");
}

}  // namespace
