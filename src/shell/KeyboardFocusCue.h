#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace dovra {

// Whether focus rings are shown: from a key press until the next press of a
// mouse button or a touch, in any of the app's windows. A control shows its
// ring while it has the focus and `keyboard` holds, so a ring never lingers
// on a control after the user has gone back to the mouse. QML: FocusCue.
class KeyboardFocusCue : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FocusCue)
    QML_SINGLETON
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)
public:
    explicit KeyboardFocusCue(QObject* parent = nullptr);
    ~KeyboardFocusCue() override;

    bool keyboard() const { return m_keyboard; }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setKeyboard(bool value);

    bool m_keyboard = false;
};

}  // namespace dovra
