#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <functional>
#include <vector>

namespace dovra {

// Gives back what hidden Qt Quick windows hold. A tray utility's windows are
// shown for seconds and hidden for hours: a while after one of them is hidden
// (or destroyed), every watched window that is still hidden drops its scene
// graph resources, the QML engines that show nothing collect their garbage
// and drop unused components, and the C heap returns its free pages.
class HiddenWindowMemory : public QObject {
    Q_OBJECT
public:
    // Long enough for a quick show again (a toggled popover, a new level on
    // the indicator) to keep what the window holds.
    static constexpr int kSettleMs = 1000;

    HiddenWindowMemory();
    ~HiddenWindowMemory() override;

    static HiddenWindowMemory& shared();

    // Watches `window`, whose content `engine` (if any) made, until it is
    // destroyed; watching it twice is harmless.
    void watch(QQuickWindow* window, QQmlEngine* engine = nullptr);

    // The settled step: releases every watched window that is hidden now and
    // trims every engine none of whose windows shows, then trims the heap.
    // Runs kSettleMs after the last hide, or when called.
    void releaseHiddenWindows();
    bool isPending() const { return m_settle.isActive(); }

    // Tests count trims instead of trimming.
    void setTrim(std::function<void()> trim) { m_trim = std::move(trim); }

signals:
    void windowReleased(QQuickWindow* window);
    void engineTrimmed(QQmlEngine* engine);

private:
    struct Watched {
        QPointer<QQuickWindow> window;
        QPointer<QQmlEngine> engine;
    };
    std::vector<Watched> m_windows;
    // Each engine once; it outlives a window it made that was destroyed.
    std::vector<QPointer<QQmlEngine>> m_engines;
    QTimer m_settle;
    std::function<void()> m_trim;
};

}  // namespace dovra
