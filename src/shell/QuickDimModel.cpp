/*
 * Relays the shared BrightnessController to the Quick Dim button: the state is read on demand, its
 * change is forwarded, and a toggle runs as a task. Without a controller the state reads false.
 */
#include "shell/QuickDimModel.h"

#include "core/Async.h"
#include "display/BrightnessController.h"
#include "shell/SharedService.h"

namespace dovra {

QuickDimModel::QuickDimModel(QObject* parent)
    : QObject(parent), m_controller(sharedService<BrightnessController>()) {
    if (!m_controller) return;
    connect(m_controller, &BrightnessController::quickDimEnabledChanged, this,
            &QuickDimModel::quickDimEnabledChanged);
}

bool QuickDimModel::quickDimEnabled() const { return m_controller && m_controller->quickDimEnabled(); }

void QuickDimModel::toggle() {
    if (!m_controller) return;
    BrightnessController* controller = m_controller;
    spawnIfAlive(controller, [controller] { return controller->toggleQuickDim(); });
}

}  // namespace dovra
