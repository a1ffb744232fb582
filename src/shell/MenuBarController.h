#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/Hotkey.h"

class QAction;
class QMenu;
class QWindow;

namespace dovra {

class PopoverWindow;
class TrayHostWatch;
class XEmbedTrayIcon;

// Dovra's presence in the tray: the icon (a StatusNotifierItem where a watcher
// runs on the session bus, an XEmbed icon in the X screen's tray otherwise, and
// made again on whichever of them runs when that changes), the popover a left
// click toggles, the menu a right click shows, and the handlers of
// "openDovraPopover" and "openDovraSettings". Alt + left click quits at once.
// The application delegate makes one at start-up and keeps it.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    explicit MenuBarController(QObject* parent = nullptr);
    ~MenuBarController() override;

    // A left click on the icon: quits when Alt is held, else closes the popover
    // when it is shown and shows it otherwise.
    void togglePopover();
    // Shows the popover under the icon (at the pointer when the icon's place is
    // unknown) and gives it the focus; an already shown popover stays where it is.
    void showPopover();
    void closePopover();
    bool isPopoverShown() const;

    void selectProfile(const QVariant& representedObject);
    void toggleQuickDim();
    void toggleNightShift();
    void openSettings();
    void quitApp();

    // The StatusNotifierItem, made on first use; shown while a watcher runs.
    QSystemTrayIcon& statusItem();
    // The XEmbed icon while one is docked (no watcher, an XEmbed tray), else null.
    XEmbedTrayIcon* xembedIcon() const { return m_xembedIcon.get(); }
    // Where the icon is on the screen, empty where the tray does not say.
    QRect iconGeometry() const;
    QMenu& menu() { return *m_menu; }
    // The popover window, made on first use and kept.
    PopoverWindow& popover();

    // Tests replace how modifiers are read, how the app quits and where the icon is.
    void setModifierQuery(std::function<Qt::KeyboardModifiers()> query) { m_modifiers = std::move(query); }
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    void setIconGeometryQuery(std::function<QRect()> query) { m_iconGeometry = std::move(query); }

    // The line printed when no tray host runs.
    static QString noTrayLine(const hotkeys::HotkeyMap& bindings);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupStatusItemIcon();
    // Puts the icon on the tray that runs now: the StatusNotifierItem where a
    // watcher runs, else an XEmbed icon in the X screen's tray.
    void updateTrayIcon();
    void setupMenu();
    void setupNotificationObservers();
    void rebuildMenu();
    // Each item's chord (the global shortcut's for Quick Dim and Night Shift,
    // the menu's own for Settings and Quit): in Dovra's own menu a hint after
    // the title; in a menu a tray host draws, the item's shortcut.
    void updateKeyHints();
    // Closes the popover and shows Dovra's own menu at `at`.
    void showMenu(const QPoint& at);
    // Dovra's own menu closed: a tray host's shortcuts come back, and the focus
    // goes back to the window of ours that had it.
    void menuHidden();
    void fillProfilesMenu();
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    void handlePressOutsidePopover(const QPoint& globalPos, Qt::MouseButton button);
    // False on a tray over D-Bus, which does not say where the icon is.
    bool iconPlaceKnown() const;

    std::unique_ptr<QMenu> m_menu;
    QMenu* m_profilesMenu = nullptr;
    QAction* m_quickDimItem = nullptr;
    QAction* m_nightShiftItem = nullptr;
    QAction* m_settingsItem = nullptr;
    QAction* m_quitItem = nullptr;
    // The chords the open menu takes for its items, as the hints show them.
    std::vector<std::pair<QAction*, QKeyCombination>> m_itemChords;
    // Dovra draws the menu now, rather than a tray host over D-Bus.
    bool m_ownMenuShown = false;
    // The window of ours that had the focus before the menu took it.
    QPointer<QWindow> m_focusBeforeMenu;
    std::unique_ptr<TrayHostWatch> m_trayWatch;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<XEmbedTrayIcon> m_xembedIcon;
    std::unique_ptr<PopoverWindow> m_popover;
    std::function<Qt::KeyboardModifiers()> m_modifiers;
    std::function<void()> m_quit;
    std::function<QRect()> m_iconGeometry;
    // Since the last press outside the popover, while the icon's place is unknown.
    QElapsedTimer m_pressOutside;
};

// Brings the settings window to the front: the first window whose object name
// contains "Settings", or whose title contains "Settings" or "Preferences";
// when there is none, opens the settings window.
void openSettingsWindow();

}  // namespace dovra
