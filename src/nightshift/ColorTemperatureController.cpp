#include "nightshift/ColorTemperatureController.h"

namespace dovra {

ColorTemperatureController::ColorTemperatureController() = default;
ColorTemperatureController::~ColorTemperatureController() = default;

}  // namespace dovra
