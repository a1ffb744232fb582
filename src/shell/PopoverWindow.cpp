#include "shell/PopoverWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "shell/HiddenWindowMemory.h"
#include "shell/ShellLog.h"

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
    } else {
        qCWarning(lcShell) << "popover content:" << component.errorString();
    }

    m_grabRetry.setSingleShot(true);
    m_grabRetry.setInterval(kGrabRetryMs);
    connect(&m_grabRetry, &QTimer::timeout, this, &PopoverWindow::grabPointer);
    connect(this, &QWindow::activeChanged, this, [this] {
        if (isActive()) {
            m_wasActive = true;
        } else if (m_wasActive && isVisible()) {
            // Focus went to another window: the user turned to something else.
            m_sinceFocusLoss.start();
            dismiss();
        }
    });
}

PopoverWindow::~PopoverWindow() {
    delete m_content;
    m_engine.reset();
}

void PopoverWindow::present(const QPoint& topLeft) {
    setPosition(topLeft);
    show();
    raise();
    requestActivate();
    m_grabAttempts = 0;
    grabPointer();
}

void PopoverWindow::dismiss() {
    m_grabRetry.stop();
    m_wasActive = false;
    if (!isVisible()) return;
    setMouseGrabEnabled(false);
    hide();
}

qint64 PopoverWindow::msecsSinceFocusLoss() const {
    return m_sinceFocusLoss.isValid() ? m_sinceFocusLoss.elapsed() : -1;
}

void PopoverWindow::grabPointer() {
    if (!isVisible()) return;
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
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!QRectF(QPointF(0, 0), QSizeF(size())).contains(mouse->position())) {
            // The second press of a quick pair comes as a press and then a double
            // click; only the press counts.
            if (event->type() == QEvent::MouseButtonPress)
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
