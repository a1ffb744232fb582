/*
 * Tracks whether the user last used the keyboard or a pointer. It does this through one event
 * filter on the application object, which sees the events sent to every object.
 */
#include "viewkit/KeyboardFocusCue.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/AppContext.h"
#include "viewkit/ModifierKey.h"

namespace dovra {

KeyboardFocusCue::KeyboardFocusCue() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyboardFocusCue::~KeyboardFocusCue() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

KeyboardFocusCue& KeyboardFocusCue::shared() { return AppContext::current().instance<KeyboardFocusCue>(); }

bool KeyboardFocusCue::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            // Modifiers alone do not move the focus.
            if (!isModifierKey(static_cast<const QKeyEvent*>(event)->key())) setKeyboard(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: setKeyboard(false); break;
        default: break;
    }
    // The filter only observes: it returns the base class result, so each event still reaches its
    // target. One key press may pass here for several objects, and the equality check in
    // setKeyboard keeps that to one signal.
    return QObject::eventFilter(watched, event);
}

void KeyboardFocusCue::setKeyboard(bool value) {
    if (m_keyboard == value) return;
    m_keyboard = value;
    emit keyboardChanged();
}

}  // namespace dovra
