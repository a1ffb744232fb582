#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QPropertyAnimation;
class QQmlEngine;
class QQuickWindow;

namespace dovra {

// Shows the on-screen brightness indicator after every "brightnessDidChange":
// a borderless window at the bottom centre of the primary screen that never
// takes focus or mouse input, hidden 1.5 s after the last change with a 0.3 s
// fade. The window is created on the first show and reused.
class BrightnessHUDController : public QObject {
    Q_OBJECT
public:
    BrightnessHUDController();
    ~BrightnessHUDController() override;

    static BrightnessHUDController& shared();

    static constexpr int kHideDelayMs = 1500;
    static constexpr int kFadeMs = 300;

    // Shows the level and the display's name and restarts the hide timer; a
    // running fade is stopped and the indicator is fully opaque again.
    void showHUD(int brightness, const QString& displayId);
    // Fades the indicator out, then hides it and makes it opaque for the next show.
    void hideHUD();

    QQuickWindow* hudWindow() const;
    QQuickItem* hudView() const { return m_view; }
    const QTimer& hideTimer() const { return m_hideTimer; }
    bool isFading() const;

    // Tests shorten the delays and decide whether a compositor is running.
    void setTimings(int hideDelayMs, int fadeMs);
    void setCompositingProbe(std::function<bool()> probe) { m_compositingProbe = std::move(probe); }

private:
    void observeBrightnessChanges();
    void createWindow(bool composited);
    void finishFade();

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_view;
    QPropertyAnimation* m_fade = nullptr;
    QTimer m_hideTimer;
    int m_fadeMs = kFadeMs;
    bool m_composited = false;
    std::function<bool()> m_compositingProbe;
};

}  // namespace dovra
