#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace dovra {

// On a Wayland session X clients run through XWayland, where gamma ramps and
// key grabs reach nothing; say so once at start rather than seem to work.
class SessionCheck {
public:
    // The line to print for this environment; empty outside a Wayland session.
    static QString waylandNotice(const QProcessEnvironment& environment);
    // Prints the notice for the process environment, if any.
    static void reportAtStart();
};

}  // namespace dovra
