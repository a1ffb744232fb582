#include "shell/MenuBarController.h"

#include <QAction>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QUuid>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <tuple>

#include "automation/HotkeyManager.h"
#include "automation/ProfileManager.h"
#include "core/Async.h"
#include "core/Log.h"
#include "display/BrightnessController.h"
#include "nightshift/ColorTemperatureController.h"
#include "platform/AppContext.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsWindow.h"
#include "shell/PopoverPlacement.h"
#include "shell/PopoverWindow.h"
#include "shell/ShellLog.h"
#include "shell/StatusIcon.h"
#include "shell/TrayHostWatch.h"
#include "shell/XEmbedTrayIcon.h"
#include "viewkit/ModifierKey.h"

namespace dovra {

namespace {

// A click on the icon that also took the focus from the popover arrives just
// after the popover closed; it must not open it again at once.
constexpr qint64 kReopenGuardMs = 300;
// Where the icon's place is unknown, a click on it is first seen as a press
// outside the popover; the tray's request for that click follows within this time.
constexpr qint64 kIconClickAfterPressMs = 500;

// Profile names are shown as they are: "&" is not a mnemonic marker here.
QString verbatimMenuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// The bindings the global shortcuts were registered with, the default ones
// where no hot-key manager runs.
hotkeys::HotkeyMap currentBindings() {
    return AppContext::current().find<HotkeyManager>() ? HotkeyManager::shared().registeredHotkeys()
                                                       : hotkeys::defaultHotkeys();
}

// The key press of a binding as Qt reports it; none for a key without a label.
std::optional<QKeyCombination> keyCombination(const hotkeys::Hotkey& hotkey) {
    using hotkeys::ModifierKey;
    Qt::KeyboardModifiers modifiers;
    if (hotkey.modifiers.count(ModifierKey::control)) modifiers |= Qt::ControlModifier;
    if (hotkey.modifiers.count(ModifierKey::option)) modifiers |= Qt::AltModifier;
    if (hotkey.modifiers.count(ModifierKey::shift)) modifiers |= Qt::ShiftModifier;
    if (hotkey.modifiers.count(ModifierKey::command)) modifiers |= Qt::MetaModifier;
    const QString label = hotkeys::keyCodeToString(hotkey.keyCode);
    if (label.size() == 1 && label[0] >= QLatin1Char('A') && label[0] <= QLatin1Char('Z'))
        return QKeyCombination(modifiers, Qt::Key(Qt::Key_A + (label[0].unicode() - u'A')));
    static const std::pair<const char16_t*, Qt::Key> named[] = {
        {u"\u21A9", Qt::Key_Return}, {u"\u21E5", Qt::Key_Tab},  {u"Space", Qt::Key_Space},
        {u"\u238B", Qt::Key_Escape}, {u"\u2190", Qt::Key_Left}, {u"\u2192", Qt::Key_Right},
        {u"\u2193", Qt::Key_Down},   {u"\u2191", Qt::Key_Up},
    };
    for (const auto& [text, key] : named)
        if (label == QString::fromUtf16(text)) return QKeyCombination(modifiers, key);
    return std::nullopt;
}

}  // namespace

MenuBarController::MenuBarController(QObject* parent)
    : QObject(parent),
      m_modifiers(&QGuiApplication::queryKeyboardModifiers),
      m_quit([] { QCoreApplication::quit(); }),
      m_iconGeometry([this] { return iconGeometry(); }) {
    setupMenu();
    setupNotificationObservers();

    m_trayWatch = std::make_unique<TrayHostWatch>();
    connect(m_trayWatch.get(), &TrayHostWatch::changed, this, &MenuBarController::updateTrayIcon);
    updateTrayIcon();
    if (!m_trayWatch->statusNotifierWatcher() && !m_trayWatch->xembedTray())
        logLine(noTrayLine(currentBindings()));
}

QSystemTrayIcon& MenuBarController::statusItem() {
    if (!m_statusItem) {
        // Qt settles at the first item it makes, once for the process, whether
        // items are StatusNotifierItems or XEmbed icons. Made only while a
        // watcher runs, it is a StatusNotifierItem for good, which registers
        // again by itself whenever a watcher starts.
        m_statusItem = std::make_unique<QSystemTrayIcon>();
        setupStatusItemIcon();
        m_statusItem->setContextMenu(m_menu.get());
        updateKeyHints();
        connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, &MenuBarController::handleActivation);
    }
    return *m_statusItem;
}

void MenuBarController::updateTrayIcon() {
    if (m_trayWatch->statusNotifierWatcher()) {
        m_xembedIcon.reset();
        statusItem().show();
        return;
    }
    const uint32_t tray = m_trayWatch->xembedTray();
    if (!tray) {
        // No tray at all: the item stays registered for a watcher that comes back.
        m_xembedIcon.reset();
        return;
    }
    if (m_xembedIcon && m_xembedIcon->tray() == tray) return;
    m_statusItem.reset();
    m_xembedIcon = std::make_unique<XEmbedTrayIcon>(tray, StatusIcon::icon(), QStringLiteral("Dovra"));
    connect(m_xembedIcon.get(), &XEmbedTrayIcon::activated, this, &MenuBarController::handleActivation);
    connect(m_xembedIcon.get(), &XEmbedTrayIcon::contextMenuRequested, this,
            [this](const QPoint& at) { showMenu(at); });
}

QRect MenuBarController::iconGeometry() const {
    if (m_xembedIcon) return m_xembedIcon->globalGeometry();
    return m_statusItem ? m_statusItem->geometry() : QRect();
}

MenuBarController::~MenuBarController() {
    m_xembedIcon.reset();
    m_statusItem.reset();
    m_menu.reset();
    m_popover.reset();
}

QString MenuBarController::noTrayLine(const hotkeys::HotkeyMap& bindings) {
    const auto binding = bindings.find(hotkeys::HotkeyAction::openDovra);
    const QString how = binding != bindings.end() ? SettingsFormat::hotkeyText(binding->second)
                                                  : QStringLiteral("the \"Open Dovra\" shortcut");
    return QStringLiteral("No system tray found: open Dovra with %1; the icon appears when a tray starts.")
        .arg(how);
}

void MenuBarController::setupStatusItemIcon() {
    m_statusItem->setIcon(StatusIcon::icon());
    m_statusItem->setToolTip(QStringLiteral("Dovra"));
}

void MenuBarController::setupMenu() {
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("DovraMenu"));
    // A pop-up is no window manager's: Qt gives it the focus itself rather than
    // asking one, which would not (see showMenu).
    m_menu->setWindowFlag(Qt::X11BypassWindowManagerHint);
    m_profilesMenu = m_menu->addMenu(QStringLiteral("Profiles"));
    m_menu->addSeparator();
    m_quickDimItem = m_menu->addAction(QStringLiteral("Quick Dim"), this, &MenuBarController::toggleQuickDim);
    m_quickDimItem->setCheckable(true);
    m_nightShiftItem =
        m_menu->addAction(QStringLiteral("Night Shift"), this, &MenuBarController::toggleNightShift);
    m_nightShiftItem->setCheckable(true);
    m_menu->addSeparator();
    m_settingsItem = m_menu->addAction(QStringLiteral("Settings..."), this, &MenuBarController::openSettings);
    m_menu->addSeparator();
    m_quitItem = m_menu->addAction(QStringLiteral("Quit Dovra"), this, &MenuBarController::quitApp);
    updateKeyHints();
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarController::rebuildMenu);
    connect(m_menu.get(), &QMenu::aboutToHide, this, &MenuBarController::menuHidden);
    // The open menu holds the keyboard, so the global shortcuts cannot fire.
    m_menu->installEventFilter(this);
    m_profilesMenu->installEventFilter(this);
}

bool MenuBarController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != m_menu.get() && watched != m_profilesMenu))
        return QObject::eventFilter(watched, event);
    const auto* press = static_cast<const QKeyEvent*>(event);
    // A chord's modifiers arrive one key at a time; handed to the menu, a bare
    // Alt can close it (the style's menu-bar navigation) before the chord's own
    // key comes, which is then lost.
    if (isModifierKey(press->key())) return true;
    const QKeyCombination pressed(
        press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier),
        Qt::Key(press->key()));
    const auto chosen = std::find_if(m_itemChords.begin(), m_itemChords.end(),
                                     [&](const auto& itemChord) { return itemChord.second == pressed; });
    if (chosen == m_itemChords.end()) return QObject::eventFilter(watched, event);
    // As choosing the item: the menu closes (which writes the chords anew) and the item's action runs.
    QAction* item = chosen->first;
    m_profilesMenu->close();
    m_menu->close();
    item->trigger();
    return true;
}

void MenuBarController::rebuildMenu() {
    m_quickDimItem->setChecked(BrightnessController::shared().quickDimEnabled());
    m_nightShiftItem->setChecked(ColorTemperatureController::shared().isEnabled());
    updateKeyHints();
    fillProfilesMenu();
}

void MenuBarController::updateKeyHints() {
    m_itemChords.clear();
    // A tray host over D-Bus draws the menu from each item's label and shortcut,
    // and would show a tab in the label as it is. The shortcut never fires in
    // this process (Qt matches an item's shortcut only through a widget its menu
    // hangs from, and this menu hangs from none); Dovra's own menu takes the
    // chords in eventFilter.
    const bool hostDraws = m_statusItem && !m_ownMenuShown;
    const auto hint = [this, hostDraws](QAction* item, const QString& title,
                                        std::optional<QKeyCombination> chord, const QString& text) {
        // Text after a tab is drawn in the menu's shortcut column.
        item->setText(chord && !hostDraws ? title + QLatin1Char('\t') + text : title);
        item->setShortcut(chord && hostDraws ? QKeySequence(*chord) : QKeySequence());
        if (chord) m_itemChords.emplace_back(item, *chord);
    };
    const hotkeys::HotkeyMap bindings = currentBindings();
    for (const auto& [action, item, title] :
         {std::tuple{hotkeys::HotkeyAction::toggleQuickDim, m_quickDimItem, QStringLiteral("Quick Dim")},
          std::tuple{hotkeys::HotkeyAction::toggleNightShift, m_nightShiftItem, QStringLiteral("Night Shift")}}) {
        const auto binding = bindings.find(action);
        if (binding == bindings.end())
            hint(item, title, std::nullopt, {});
        else
            hint(item, title, keyCombination(binding->second), SettingsFormat::hotkeyText(binding->second));
    }
    // The menu's own keys, with the command modifier of X11 desktops' menus.
    hint(m_settingsItem, QStringLiteral("Settings..."), QKeyCombination(Qt::ControlModifier, Qt::Key_Comma),
         QStringLiteral("Ctrl+,"));
    hint(m_quitItem, QStringLiteral("Quit Dovra"), QKeyCombination(Qt::ControlModifier, Qt::Key_Q),
         QStringLiteral("Ctrl+Q"));
}

void MenuBarController::fillProfilesMenu() {
    m_profilesMenu->clear();
    ProfileManager& profiles = ProfileManager::shared();
    const auto& active = profiles.activeProfile();
    // A long name is cut short rather than widening the menu past the screen.
    const QFontMetrics metrics = m_profilesMenu->fontMetrics();
    const int titleWidth = 40 * metrics.averageCharWidth();
    for (const Profile& profile : profiles.profiles()) {
        const QString title = metrics.elidedText(profile.name, Qt::ElideRight, titleWidth);
        QAction* item = m_profilesMenu->addAction(verbatimMenuText(title));
        item->setData(QVariant::fromValue(profile.id));
        item->setCheckable(true);
        item->setChecked(active && active->id == profile.id);
        connect(item, &QAction::triggered, this, [this, item] { selectProfile(item->data()); });
    }
}

PopoverWindow& MenuBarController::popover() {
    // Made when first shown rather than at start-up: the scene graph and the
    // views cost start-up time and memory that an unopened popover does not need.
    if (!m_popover) {
        m_popover = std::make_unique<PopoverWindow>();
        connect(m_popover.get(), &PopoverWindow::pressedOutside, this,
                &MenuBarController::handlePressOutsidePopover);
    }
    return *m_popover;
}

void MenuBarController::setupNotificationObservers() {
    NotificationCenter& center = AppContext::current().notificationCenter();
    center.addObserver(notifications::openDovraPopover, this, [this](const Notification&) { showPopover(); });
    center.addObserver(notifications::openDovraSettings, this, [this](const Notification&) {
        closePopover();
        openSettingsWindow();
    });
}

void MenuBarController::handleActivation(QSystemTrayIcon::ActivationReason reason) {
    // A middle click does nothing. The second of two quick clicks arrives as a
    // double click: it is a click like the first.
    const bool clickClosedPopover =
        m_pressOutside.isValid() && m_pressOutside.elapsed() < kIconClickAfterPressMs;
    if (reason == QSystemTrayIcon::Context) {
        // A right click on the icon closes the popover and shows the menu. An
        // XEmbed icon shows the menu itself; a tray over D-Bus asks for it here
        // (its host shows the menu itself when the popover is not involved).
        const bool wasShown = isPopoverShown();
        closePopover();
        if (!iconPlaceKnown() && (wasShown || clickClosedPopover)) {
            m_pressOutside.invalidate();
            showMenu(QCursor::pos());
        }
        return;
    }
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
    if (m_modifiers() & Qt::AltModifier) {
        quitApp();
        return;
    }
    const qint64 sinceFocusLoss = m_popover ? m_popover->msecsSinceFocusLoss() : -1;
    const bool focusLossClosedPopover = sinceFocusLoss >= 0 && sinceFocusLoss < kReopenGuardMs;
    if (!isPopoverShown() && (focusLossClosedPopover || clickClosedPopover)) {
        m_pressOutside.invalidate();
        return;
    }
    togglePopover();
}

void MenuBarController::handlePressOutsidePopover(const QPoint& globalPos, Qt::MouseButton button) {
    const QRect icon = m_iconGeometry();
    const bool onIcon = icon.contains(globalPos);
    // Watched presses reach their windows: the icon takes its own click.
    if (onIcon && m_popover->watchesWithoutGrab()) return;
    if (!iconPlaceKnown()) m_pressOutside.start();
    // The popover holds the pointer, so a click on the icon lands here first.
    if (onIcon) {
        if (button == Qt::LeftButton) {
            handleActivation(QSystemTrayIcon::Trigger);
            return;
        }
        if (button == Qt::RightButton) {
            showMenu(globalPos);
            return;
        }
    }
    closePopover();
}

void MenuBarController::showMenu(const QPoint& at) {
    // Qt hands the keys of the menu's grab to the window it has as focused, and
    // closes menus once none of ours is: while one of Dovra's windows has the
    // focus, the menu takes it, or the keys would go on to that window, and the
    // popover's going would close the menu a moment after it opened.
    QWindow* focused = QGuiApplication::focusWindow();
    closePopover();
    m_ownMenuShown = true;
    m_menu->popup(at);
    if (!focused) return;
    m_focusBeforeMenu = focused == m_popover.get() ? nullptr : focused;
    m_menu->activateWindow();
}

void MenuBarController::menuHidden() {
    if (!m_ownMenuShown) return;
    m_ownMenuShown = false;
    updateKeyHints();
    if (m_focusBeforeMenu && m_focusBeforeMenu->isVisible()) m_focusBeforeMenu->requestActivate();
    m_focusBeforeMenu.clear();
}

bool MenuBarController::iconPlaceKnown() const {
    const QRect icon = m_iconGeometry();
    return icon.isValid() && !icon.isEmpty();
}

void MenuBarController::togglePopover() {
    if (isPopoverShown())
        closePopover();
    else
        showPopover();
}

void MenuBarController::showPopover() {
    PopoverWindow& window = popover();
    if (window.isShown()) {
        window.raise();
        window.requestActivate();
        return;
    }
    const QRect icon = m_iconGeometry();
    const QPoint pointer = QCursor::pos();
    const QPoint anchor = icon.isValid() && !icon.isEmpty() ? icon.center() : pointer;
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(anchor, window.size());
    const QPoint origin = PopoverPlacement::origin(icon, pointer, window.size(), available);
    window.present(origin, origin.y() >= anchor.y());
}

void MenuBarController::closePopover() {
    if (m_popover) m_popover->dismiss();
}

bool MenuBarController::isPopoverShown() const { return m_popover && m_popover->isShown(); }

void MenuBarController::selectProfile(const QVariant& representedObject) {
    if (representedObject.typeId() != QMetaType::QUuid) return;
    spawn([id = representedObject.toUuid()]() -> QCoro::Task<> {
        ProfileManager& manager = ProfileManager::shared();
        for (const Profile& profile : manager.profiles()) {
            if (profile.id != id) continue;
            Profile chosen = profile;
            co_await manager.applyProfile(std::move(chosen));
            co_return;
        }
    });
}

void MenuBarController::toggleQuickDim() {
    spawn([]() -> QCoro::Task<> { co_await BrightnessController::shared().toggleQuickDim(); });
}

void MenuBarController::toggleNightShift() {
    spawn([]() -> QCoro::Task<> { co_await ColorTemperatureController::shared().toggle(); });
}

void MenuBarController::openSettings() {
    closePopover();
    openSettingsWindow();
}

void MenuBarController::quitApp() { m_quit(); }

void openSettingsWindow() {
    const auto isSettings = [](const QWindow* window) {
        return window->objectName().contains(QStringLiteral("Settings")) ||
               window->title().contains(QStringLiteral("Settings")) ||
               window->title().contains(QStringLiteral("Preferences"));
    };
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!isSettings(window)) continue;
        window->show();
        window->raise();
        window->requestActivate();
        return;
    }
    showSettingsWindow();
}

}  // namespace dovra
