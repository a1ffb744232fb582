#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QDBusServiceWatcher;

namespace dovra {

// Follows what can host a tray icon right now: a StatusNotifierWatcher on the
// session bus (org.kde.StatusNotifierWatcher owns its name) and an XEmbed tray
// on the X screen (a client owns the selection _NET_SYSTEM_TRAY_S<screen>).
// Tells of every change of either, so the icon can move to whatever tray runs.
class TrayHostWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

    explicit TrayHostWatch(QObject* parent = nullptr);
    ~TrayHostWatch() override;

    bool statusNotifierWatcher() const { return m_watcherRunning; }
    // The window that owns the XEmbed tray selection, 0 when none does.
    uint32_t xembedTray() const { return m_trayOwner; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    void watchTraySelection();
    void setWatcherRunning(bool running);

    QDBusServiceWatcher* m_serviceWatcher = nullptr;
    bool m_watcherRunning = false;
    uint32_t m_trayOwner = 0;
    uint32_t m_traySelection = 0;
    uint8_t m_xfixesFirstEvent = 0;
    bool m_filterInstalled = false;
};

}  // namespace dovra
