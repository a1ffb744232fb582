/*
 * Shows a short-lived brightness indicator. Each brightnessDidChange notification with an integer
 * level and a text display id leads to showHUD, which builds the window when needed, fills it in,
 * places it and restarts the hide timer. When the timer fires, hideHUD fades the window's opacity
 * to 0, and finishFade then hides the window. The engine is kept across window rebuilds; the view,
 * window and fade are replaced together.
 */
#include "shell/BrightnessHUDController.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>
#include <QtMath>

#include "core/Async.h"
#include "shell/ShellLog.h"
#include "display/DisplayManager.h"
#include "platform/AppContext.h"
#include "shell/HUDLayout.h"
#include "shell/X11Compositing.h"
#include "viewkit/HiddenWindowMemory.h"

namespace dovra {

namespace {

constexpr qreal kCornerRadius = 16;

// Only whole numbers count as a level; a level sent as text or as a fraction is not one.
bool isInteger(const QVariant& value) {
    // Double, bool and string values fail here even when they hold a whole number, so such
    // notifications are ignored.
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: return true;
        default: return false;
    }
}

// The rounded outline as a window shape, so that without a compositor the
// corners show what is behind the window instead of black.
QRegion roundedShape(const QSize& size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerRadius, kCornerRadius);
    // The polygon approximates the rounded corners. It is applied as the mask whether or not a
    // compositor runs.
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

BrightnessHUDController::BrightnessHUDController() : m_compositingProbe(&compositingManagerRunning) {
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        spawnIfAlive(this, [this]() -> QCoro::Task<> {
            hideHUD();
            co_return;
        });
    });
    observeBrightnessChanges();
}

BrightnessHUDController::~BrightnessHUDController() {
    // The view belongs to the engine's world: drop it before the engine and the window.
    delete m_view;
    m_window.reset();
    m_engine.reset();
}

BrightnessHUDController& BrightnessHUDController::shared() {
    return AppContext::current().instance<BrightnessHUDController>();
}

void BrightnessHUDController::observeBrightnessChanges() {
    AppContext::current().notificationCenter().addObserver(
        notifications::brightnessDidChange, this,
        [this](const Notification& notification) {
            const QVariant brightness = notification.userInfo.value(QStringLiteral("brightness"));
            const QVariant displayId = notification.userInfo.value(QStringLiteral("displayId"));
            // Both keys must carry the right types, or no indicator appears.
            if (!isInteger(brightness) || displayId.typeId() != QMetaType::QString) return;
            spawnIfAlive(this,
                         [this, level = brightness.toInt(), key = displayId.toString()]() -> QCoro::Task<> {
                             showHUD(level, key);
                             co_return;
                         });
        },
        NotificationCenter::Delivery::MainLoop);
}

QQuickWindow* BrightnessHUDController::hudWindow() const { return m_window.get(); }

bool BrightnessHUDController::isFading() const {
    return m_fade && m_fade->state() == QAbstractAnimation::Running;
}

void BrightnessHUDController::setTimings(int hideDelayMs, int fadeMs) {
    m_hideTimer.setInterval(hideDelayMs);
    m_fadeMs = fadeMs;
    // A fade built later takes m_fadeMs when createWindow makes it.
    if (m_fade) m_fade->setDuration(fadeMs);
}

void BrightnessHUDController::createWindow(bool composited) {
    // A rebuild drops the old view and window; the engine is made only once.
    delete m_view;
    m_window.reset();
    m_composited = composited;
    if (!m_engine) m_engine = std::make_unique<QQmlEngine>();

    m_window = std::make_unique<QQuickWindow>();
    m_window->setObjectName(QStringLiteral("DovraBrightnessHUD"));
    m_window->setTitle(QStringLiteral("Dovra brightness"));
    // Override-redirect: no frame, no taskbar or pager entry, above other windows
    // (also full-screen ones) when raised; it never takes focus or the pointer.
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                       Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    HiddenWindowMemory::shared().watch(m_window.get(), m_engine.get());
    // With a compositor, the surface gets an alpha channel and a transparent clear colour, so the
    // QML view draws the rounded panel. Without one, an opaque colour fills the window and the
    // mask cuts the corners.
    if (composited) {
        QSurfaceFormat format = m_window->format();
        format.setAlphaBufferSize(8);
        m_window->setFormat(format);
        m_window->setColor(Qt::transparent);
    } else {
        m_window->setColor(QColor::fromRgbF(0.16f, 0.16f, 0.17f));
    }

    QQmlComponent component(m_engine.get());
    component.setData("import Dovra\nBrightnessHUDView {}", QUrl());
    m_view = qobject_cast<QQuickItem*>(component.create());
    // On failure m_view stays null, and showHUD returns before touching it.
    if (!m_view) {
        qCWarning(lcShell) << "brightness indicator:" << component.errorString();
        return;
    }
    m_view->setProperty("composited", composited);
    m_view->setParentItem(m_window->contentItem());

    // Parented to the window, so it is deleted with the window on the next rebuild.
    m_fade = new QPropertyAnimation(m_window.get(), "opacity", m_window.get());
    m_fade->setDuration(m_fadeMs);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &BrightnessHUDController::finishFade);
}

void BrightnessHUDController::showHUD(int brightness, const QString& displayId) {
    const QString name = HUDLayout::displayName(DisplayManager::shared().displays(), displayId);

    // A compositor that came or went since the window was made changes how it must be drawn.
    const bool composited = m_compositingProbe ? m_compositingProbe() : false;
    if (!m_window || composited != m_composited) createWindow(composited);
    if (!m_view) return;

    m_view->setProperty("brightness", brightness);
    m_view->setProperty("displayName", name);
    // The width is fixed, while the height follows the view's implicit height rounded up. The mask
    // is reshaped to match on every show.
    const QSize size(HUDLayout::kWidth, qCeil(m_view->implicitHeight()));
    m_view->setSize(size);
    m_window->resize(size);
    m_window->setMask(roundedShape(size));

    // Without a primary screen, the window keeps its last position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_window->setPosition(HUDLayout::origin(screen->availableGeometry(), size));

    // A change that arrives during a fade-out stops the fade and brings the window back fully
    // opaque.
    if (m_fade) m_fade->stop();
    m_window->setOpacity(1.0);
    m_window->show();
    m_window->raise();

    // Restarting the single-shot timer keeps the indicator up until the delay has passed since the
    // last change.
    m_hideTimer.start();
}

void BrightnessHUDController::hideHUD() {
    if (!m_window || !m_fade) return;
    // start() does nothing on a running animation, so stopping first makes a repeated call restart
    // the fade from 1.
    m_fade->stop();
    m_fade->start();
}

void BrightnessHUDController::finishFade() {
    if (!m_window) return;
    m_window->hide();
    // Opacity returns to 1 so the hidden window is not left transparent for the next show.
    m_window->setOpacity(1.0);
}

}  // namespace dovra
