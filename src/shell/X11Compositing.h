#pragma once

namespace dovra {

// Whether a compositing manager runs on the X screen the application uses (it
// owns the selection _NET_WM_CM_S<screen>). Without one, translucent windows
// show black where they are transparent. False on other platforms.
bool compositingManagerRunning();

}  // namespace dovra
