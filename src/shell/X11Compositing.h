#pragma once

namespace dovra {

// Whether a compositing manager runs on the X screen the application uses (it
// owns the selection _NET_WM_CM_S<screen>). Without one, translucent windows
// show black where they are transparent. False on other platforms.
bool compositingManagerRunning();

// The screen number of $DISPLAY (":0.1" -> 1), 0 when none is given.
int x11ScreenNumber();

}  // namespace dovra
