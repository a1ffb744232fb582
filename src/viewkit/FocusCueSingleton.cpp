#include "viewkit/FocusCueSingleton.h"

#include <QJSEngine>

#include "platform/AppContext.h"

namespace dovra {

KeyboardFocusCue* FocusCueSingleton::create(QQmlEngine*, QJSEngine*) {
    // A view loaded without a context (a test of the module alone) gets one of its own.
    if (!AppContext::hasCurrent()) return new KeyboardFocusCue;
    KeyboardFocusCue* cue = &KeyboardFocusCue::shared();
    QJSEngine::setObjectOwnership(cue, QJSEngine::CppOwnership);
    return cue;
}

}  // namespace dovra
