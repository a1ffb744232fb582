#pragma once

#include <QElapsedTimer>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

class QQmlEngine;
class QPropertyAnimation;

namespace dovra {

class DesktopAnimations;
class GlobalPressMonitor;

// The frameless window that holds the popover's content (`PopoverContentView`
// of the Dovra module), 320 x 420, created once and kept. It is a popup that
// bypasses the window manager: no frame, no taskbar or pager entry. While shown
// it watches presses anywhere on the screen without taking them (XInput 2), and
// reports those outside it; where the X server cannot do that, it holds the
// pointer instead, so such a press reaches it and not its window. It also closes
// when it loses the keyboard focus and on an unhandled Escape. Showing and
// closing fade and slide the content a little, unless the desktop turns
// animations off.
class PopoverWindow : public QQuickWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 420;
    static constexpr int kAnimationMs = 150;
    // How far the content slides: from the icon's side towards its place.
    static constexpr qreal kSlide = 8;

    PopoverWindow();
    ~PopoverWindow() override;

    QQuickItem* contentView() const { return m_content; }

    // Shows the window with its top-left corner at `topLeft`, raises it, gives it
    // the keyboard focus and starts watching presses outside it. `belowAnchor`:
    // the window lies under what it opened from, so the content slides down.
    // Focus rings stay hidden until the next key press.
    void present(const QPoint& topLeft, bool belowAnchor = true);
    // Shown and not closing (the window stays mapped while it fades out).
    bool isShown() const { return isVisible() && !m_closing; }
    // Presses outside reach their windows; false while the window holds the pointer instead.
    bool watchesWithoutGrab() const { return m_monitor != nullptr; }
    // Milliseconds since the window was last closed by losing the focus, -1 if never.
    qint64 msecsSinceFocusLoss() const;

    // Tests turn the animation on where the platform would not have it.
    void setAnimationsAllowed(bool allowed) { m_animationsAllowed = allowed; }

public slots:
    // Closes the window: stops watching (or lets go of the pointer), cancels a
    // dialog left open in the content, and hides it once faded out.
    void dismiss();

signals:
    // A press outside the window while it is shown (global position); the
    // window has not closed itself, the owner decides.
    void pressedOutside(const QPoint& globalPos, Qt::MouseButton button);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void grabPointer();
    void setUpMonitor();
    bool animates();
    void animateContent(qreal opacity, qreal y, QEasingCurve curve);
    void finishClosing();

    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickItem> m_content;
    std::unique_ptr<GlobalPressMonitor> m_monitor;
    DesktopAnimations* m_animations = nullptr;
    bool m_animationsAllowed = false;
    QParallelAnimationGroup m_motion;
    QPropertyAnimation* m_fade = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    bool m_closing = false;
    qreal m_hiddenY = -kSlide;
    QTimer m_grabRetry;
    int m_grabAttempts = 0;
    bool m_wasActive = false;
    QElapsedTimer m_sinceFocusLoss;
};

}  // namespace dovra
