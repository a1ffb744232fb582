#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

class QQmlEngine;

namespace dovra {

// The frameless window that holds the popover's content (`PopoverContentView`
// of the Dovra module), 320 x 420, created once and kept. It is a popup that
// bypasses the window manager: no frame, no taskbar or pager entry. While shown
// it holds the pointer, so a press anywhere outside it reaches it and closes
// it; it also closes when it loses the keyboard focus and on an unhandled Escape.
class PopoverWindow : public QQuickWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 420;

    PopoverWindow();
    ~PopoverWindow() override;

    QQuickItem* contentView() const { return m_content; }

    // Shows the window with its top-left corner at `topLeft`, raises it, gives it
    // the keyboard focus and takes the pointer.
    void present(const QPoint& topLeft);
    // Milliseconds since the window was last closed by losing the focus, -1 if never.
    qint64 msecsSinceFocusLoss() const;

public slots:
    // Hides the window and lets go of the pointer.
    void dismiss();

signals:
    // A press outside the window while it holds the pointer (global position);
    // the window has not closed itself, the owner decides.
    void pressedOutside(const QPoint& globalPos, Qt::MouseButton button);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void grabPointer();

    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickItem> m_content;
    QTimer m_grabRetry;
    int m_grabAttempts = 0;
    bool m_wasActive = false;
    QElapsedTimer m_sinceFocusLoss;
};

}  // namespace dovra
