#pragma once

#include <QByteArray>

namespace dovra::test {

// Starts a private Xvfb server for the test program and points DISPLAY at it.
// Returns false (with the reason on stderr) when Xvfb cannot be started.
bool startXvfb();
// Stops the server started by startXvfb.
void stopXvfb();
// The DISPLAY value of the running server, empty when none.
QByteArray xvfbDisplay();

}  // namespace dovra::test
