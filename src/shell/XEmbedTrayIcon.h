#pragma once

#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdint>

namespace dovra {

// The tray icon as an XEmbed client: a small window that the tray owning the
// system-tray selection embeds; it draws the icon and reports clicks.
// Used where no StatusNotifierWatcher runs; one icon docks in one tray, so a
// tray that restarts gets a new icon.
class XEmbedTrayIcon : public QWidget {
    Q_OBJECT
public:
    // `tray` is the window that owns the system-tray selection.
    XEmbedTrayIcon(uint32_t tray, const QIcon& icon, const QString& toolTip);
    ~XEmbedTrayIcon() override;

    uint32_t tray() const { return m_tray; }
    // Where the embedded icon is on the screen; empty before the tray placed it.
    QRect globalGeometry() const;

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Asks the tray to embed this window (system-tray protocol, REQUEST_DOCK).
    void requestDock();

    uint32_t m_tray;
    QIcon m_icon;
};

}  // namespace dovra
