#include "settings/SettingsWindow.h"

namespace dovra {

void showSettingsWindow() {}

}  // namespace dovra
