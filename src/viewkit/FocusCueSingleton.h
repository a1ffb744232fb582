#pragma once

#include <QObject>
#include <QtQml/qqml.h>

#include "viewkit/KeyboardFocusCue.h"

class QJSEngine;
class QQmlEngine;

namespace dovra {

// QML's FocusCue: every engine gets the shared KeyboardFocusCue, which none
// of them owns, rather than one of its own made with the first ring it draws.
struct FocusCueSingleton {
    Q_GADGET
    QML_FOREIGN(dovra::KeyboardFocusCue)
    QML_NAMED_ELEMENT(FocusCue)
    QML_SINGLETON
public:
    static KeyboardFocusCue* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
};

}  // namespace dovra
