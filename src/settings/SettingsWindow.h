#pragma once

namespace dovra {

// Brings up the settings window: creates it on the first request, raises and
// focuses it on later ones.
void showSettingsWindow();

}  // namespace dovra
