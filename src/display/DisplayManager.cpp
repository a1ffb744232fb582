#include "display/DisplayManager.h"

#include "core/Debouncer.h"

namespace dovra {

DisplayManager::DisplayManager() = default;
DisplayManager::~DisplayManager() = default;

}  // namespace dovra
