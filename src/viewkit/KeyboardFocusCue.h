#pragma once

#include <QObject>

namespace dovra {

// Whether focus rings are shown: from a key press until the next press of a
// mouse button or a touch, in any of the app's windows. A control shows its
// ring while it has the focus and `keyboard` holds, so a ring never lingers
// on a control after the user has gone back to the mouse. One instance serves
// every window and QML engine (QML: FocusCue, see FocusCueSingleton), so that
// each sees every key press, also one made before its first ring was drawn.
class KeyboardFocusCue : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)
public:
    KeyboardFocusCue();
    ~KeyboardFocusCue() override;

    static KeyboardFocusCue& shared();

    bool keyboard() const { return m_keyboard; }

    // Hides the rings until the next key press: for a window opened with a
    // click whose press this app never saw (a tray host's own icon).
    void hideUntilKeyPress() { setKeyboard(false); }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setKeyboard(bool value);

    bool m_keyboard = false;
};

}  // namespace dovra
