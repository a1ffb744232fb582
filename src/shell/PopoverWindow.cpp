#include "shell/PopoverWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/Log.h"
#include "shell/DesktopAnimations.h"
#include "shell/GlobalPressMonitor.h"
#include "shell/ShellLog.h"
#include "viewkit/HiddenWindowMemory.h"
#include "viewkit/KeyboardFocusCue.h"

namespace dovra {

namespace {
// Another client (a panel finishing its own click) may hold the pointer for a
// moment after the click that opened the popover; the grab is retried meanwhile.
constexpr int kGrabRetryMs = 50;
constexpr int kGrabAttempts = 10;
}  // namespace

PopoverWindow::PopoverWindow() : m_engine(std::make_unique<QQmlEngine>()) {
    setObjectName(QStringLiteral("DovraPopover"));
    setTitle(QStringLiteral("Dovra"));
    setFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    const QSize size(kWidth, kHeight);
    resize(size);
    setMinimumSize(size);
    setMaximumSize(size);
    setColor(QColor::fromRgbF(0.11f, 0.12f, 0.14f));
    HiddenWindowMemory::shared().watch(this, m_engine.get());

    QQmlComponent component(m_engine.get());
    component.setData("import Dovra\nPopoverContentView {}", QUrl());
    m_content = qobject_cast<QQuickItem*>(component.create());
    if (m_content) {
        m_content->setParentItem(contentItem());
        m_content->setSize(QSizeF(size));
        m_content->setFocus(true);
        // The content takes Escape itself (a dialog closes first) and asks to close otherwise.
        connect(m_content, SIGNAL(closeRequested()), this, SLOT(dismiss()));
        m_fade = new QPropertyAnimation(m_content, "opacity", &m_motion);
        m_slide = new QPropertyAnimation(m_content, "y", &m_motion);
        m_motion.addAnimation(m_fade);
        m_motion.addAnimation(m_slide);
        connect(&m_motion, &QAbstractAnimation::finished, this, &PopoverWindow::finishClosing);
    } else {
        qCWarning(lcShell) << "popover content:" << component.errorString();
    }

    // Only a window system draws animations someone sees; offscreen views show the end state at once.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_animationsAllowed = true;
        m_animations = DesktopAnimations::forSession(this);
        setUpMonitor();
    }

    m_grabRetry.setSingleShot(true);
    m_grabRetry.setInterval(kGrabRetryMs);
    connect(&m_grabRetry, &QTimer::timeout, this, &PopoverWindow::grabPointer);
    connect(this, &QWindow::activeChanged, this, [this] {
        if (isActive()) {
            m_wasActive = true;
        } else if (m_wasActive && isShown()) {
            // Focus went to another window: the user turned to something else.
            m_sinceFocusLoss.start();
            dismiss();
        }
    });
}

PopoverWindow::~PopoverWindow() {
    m_motion.stop();
    m_motion.clear();
    delete m_content;
    m_engine.reset();
}

void PopoverWindow::setUpMonitor() {
    QString why;
    m_monitor = GlobalPressMonitor::create(&why);
    if (!m_monitor) {
        logLine(QStringLiteral("No XInput 2 (%1): the popover holds the pointer while it is open, so the "
                               "click that closes it does not reach the window under the pointer.")
                    .arg(why));
        return;
    }
    connect(m_monitor.get(), &GlobalPressMonitor::pressed, this,
            [this](const QPoint& globalPos, Qt::MouseButton button) {
                if (isShown() && !geometry().contains(globalPos)) emit pressedOutside(globalPos, button);
            });
}

void PopoverWindow::present(const QPoint& topLeft, bool belowAnchor) {
    const bool reopening = m_closing;
    m_closing = false;
    m_hiddenY = belowAnchor ? -kSlide : kSlide;
    setPosition(topLeft);
    if (m_content && animates()) {
        if (!reopening) {
            m_content->setOpacity(0);
            m_content->setY(m_hiddenY);
        }
        animateContent(1, 0, QEasingCurve::OutCubic);
    } else if (m_content) {
        m_motion.stop();
        m_content->setOpacity(1);
        m_content->setY(0);
    }
    // Opened by a click on the icon, most often one the tray host took: a ring
    // left from earlier keyboard use waits for the next key press.
    KeyboardFocusCue::shared().hideUntilKeyPress();
    show();
    raise();
    requestActivate();
    if (m_monitor) {
        m_monitor->start();
    } else {
        m_grabAttempts = 0;
        grabPointer();
    }
}

void PopoverWindow::dismiss() {
    m_grabRetry.stop();
    m_wasActive = false;
    if (!isShown()) return;
    // Letting go of the pointer lets go of any grab of this process, a menu's too:
    // only the window that grabbed it lets go.
    if (m_monitor)
        m_monitor->stop();
    else
        setMouseGrabEnabled(false);
    // A dialog left open is dropped with what it held: the next popover starts clean.
    if (m_content) QMetaObject::invokeMethod(m_content, "popoverClosed");
    if (m_content && animates()) {
        m_closing = true;
        animateContent(0, m_hiddenY, QEasingCurve::InCubic);
        return;
    }
    hide();
}

bool PopoverWindow::animates() { return m_animationsAllowed && (!m_animations || m_animations->enabled()); }

void PopoverWindow::animateContent(qreal opacity, qreal y, QEasingCurve curve) {
    m_motion.stop();
    for (QPropertyAnimation* animation : {m_fade, m_slide}) {
        animation->setDuration(kAnimationMs);
        animation->setEasingCurve(curve);
    }
    m_fade->setEndValue(opacity);
    m_slide->setEndValue(y);
    // Each run starts from where the content is now, so a reversal does not jump.
    m_fade->setStartValue(m_content->opacity());
    m_slide->setStartValue(m_content->y());
    m_motion.start();
}

void PopoverWindow::finishClosing() {
    if (!m_closing) return;
    m_closing = false;
    hide();
    m_content->setOpacity(1);
    m_content->setY(0);
}

qint64 PopoverWindow::msecsSinceFocusLoss() const {
    return m_sinceFocusLoss.isValid() ? m_sinceFocusLoss.elapsed() : -1;
}

void PopoverWindow::grabPointer() {
    if (!isShown()) return;
    if (setMouseGrabEnabled(true)) {
        qCDebug(lcShell) << "popover: holds the pointer";
        return;
    }
    if (++m_grabAttempts < kGrabAttempts) {
        m_grabRetry.start();
    } else {
        qCDebug(lcShell) << "popover: the pointer stays with another client; focus loss closes it";
    }
}

bool PopoverWindow::event(QEvent* event) {
    // While the window holds the pointer, a press anywhere comes here first,
    // before the content (or a dialog's overlay) could take it.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!QRectF(QPointF(0, 0), QSizeF(size())).contains(mouse->position())) {
            // The second press of a quick pair comes as a press and then a double
            // click; only the press counts.
            if (event->type() == QEvent::MouseButtonPress && isShown())
                emit pressedOutside(mouse->globalPosition().toPoint(), mouse->button());
            return true;
        }
    }
    return QQuickWindow::event(event);
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    QQuickWindow::keyPressEvent(event);
    // Escape closes the popover unless its content used it (to close a dialog, say).
    const bool unhandled = !activeFocusItem() || !event->isAccepted();
    if (event->key() == Qt::Key_Escape && unhandled) {
        event->accept();
        dismiss();
    }
}

}  // namespace dovra
