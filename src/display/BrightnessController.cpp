#include "display/BrightnessController.h"

#include "display/DDCService.h"
#include "display/GammaBrightnessService.h"

namespace dovra {

namespace {
QVariantMap toVariantMap(const LevelMap& map) {
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), it.value());
    return out;
}
}  // namespace

BrightnessController::BrightnessController() = default;
BrightnessController::~BrightnessController() = default;

QVariantMap BrightnessController::displayBrightnessMap() const { return toVariantMap(m_displayBrightness); }
QVariantMap BrightnessController::displayContrastMap() const { return toVariantMap(m_displayContrast); }

}  // namespace dovra
