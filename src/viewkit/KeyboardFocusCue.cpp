#include "viewkit/KeyboardFocusCue.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/AppContext.h"

namespace dovra {

namespace {

// Modifiers alone do not move the focus (an Alt held for a click, for one).
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock: return true;
        default: return false;
    }
}

}  // namespace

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
            if (!isModifierKey(static_cast<const QKeyEvent*>(event)->key())) setKeyboard(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: setKeyboard(false); break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocusCue::setKeyboard(bool value) {
    if (m_keyboard == value) return;
    m_keyboard = value;
    emit keyboardChanged();
}

}  // namespace dovra
