// The tray icon, its menu and the brightness indicator.
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include <QCoro/QCoroTask>

#include "Scene.h"
#include "automation/ProfileManager.h"
#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "nightshift/ColorTemperatureController.h"
#include "platform/AppContext.h"
#include "shell/BrightnessHUDController.h"
#include "shell/MenuBarController.h"
#include "shell/StatusIcon.h"

namespace dovra::screenshots {

namespace {

// Assumes the current platform is the fake one that main creates for each scene, since the display
// services are cast to the fake type without a check. Two displays are set up, and
// DisplayManager::shared() is then called for its side effect alone. The short settle lets queued
// events from that run before the scene goes on.
void addDisplays() {
    auto& services =
        static_cast<test::FakeDisplayServices&>(*AppContext::current().platform().displayServices);
    services.displays = {{1, 0x10AC, 41234, 77, false}, {2, 0x4C2D, 3021, 0, false}};
    DisplayManager::shared();
    Shot::settle(50);
}

// Returns false if the tray never reports a valid icon rectangle within five seconds, which
// happens when no tray is running.
bool waitForDock(MenuBarController& controller) {
    return Shot::waitFor([&] { return controller.iconGeometry().isValid(); }, 5000);
}

// The icon at the sizes trays use, on a dark and on a light panel.
QImage iconSheet() {
    // The sheet is a grid of five sizes across and four panel colours down, with 56-pixel cells,
    // so the image is 280 by 224.
    const int sizes[] = {16, 22, 24, 32, 48};
    const QColor panels[] = {QColor(0x20, 0x20, 0x22), QColor(0x3c, 0x3f, 0x41), QColor(0xe8, 0xe8, 0xe8),
                             QColor(0xff, 0xff, 0xff)};
    const int cell = 56;
    // The image starts uninitialised, but each row's fillRect covers the full width and one cell
    // of height, so every pixel is painted.
    QImage sheet(cell * int(std::size(sizes)), cell * int(std::size(panels)), QImage::Format_ARGB32);
    QPainter p(&sheet);
    for (int row = 0; row < int(std::size(panels)); ++row) {
        p.fillRect(QRect(0, row * cell, sheet.width(), cell), panels[row]);
        for (int col = 0; col < int(std::size(sizes)); ++col) {
            const QImage icon = StatusIcon::render(sizes[col]);
            // Each icon is centred in its cell. A 16-pixel icon in column 0, row 1 lands at (20,
            // 76), because (56 − 16) / 2 = 20.
            p.drawImage(col * cell + (cell - sizes[col]) / 2, row * cell + (cell - sizes[col]) / 2, icon);
        }
    }
    return sheet;
}

bool trayIcon(Shot& shot) {
    MenuBarController controller;
    if (!waitForDock(controller)) return false;
    Shot::settle(300);
    const QRect icon = controller.iconGeometry();
    // The grab is widened 40 pixels to the left, 8 to the right and 4 above and below. Because of
    // the &&, the size sheet is not written if the first save fails.
    return shot.save(shot.grabScreen(icon.adjusted(-40, -4, 8, 4)), QStringLiteral("tray-icon")) &&
           shot.save(iconSheet(), QStringLiteral("tray-icon-sizes"));
}

// The profiles, the applied profile and quick dim come first, so the menu is built from that
// state. QCoro::waitFor blocks until each task finishes.
bool trayMenu(Shot& shot) {
    addDisplays();
    ProfileManager& profiles = ProfileManager::shared();
    const Profile desk = QCoro::waitFor(profiles.createProfile(QStringLiteral("Desk")));
    QCoro::waitFor(profiles.createProfile(QStringLiteral("Evening & reading")));
    QCoro::waitFor(profiles.applyProfile(desk));
    QCoro::waitFor(BrightnessController::shared().toggleQuickDim());

    MenuBarController controller;
    if (!waitForDock(controller)) return false;
    QMenu& menu = controller.menu();
    menu.popup(controller.iconGeometry().bottomLeft() + QPoint(0, 2));
    if (!Shot::waitFor([&] { return menu.isVisible(); })) return false;
    Shot::settle(300);
    bool ok = shot.save(shot.grabScreen(menu.geometry()), QStringLiteral("tray-menu"));

    // The same menu with the Profiles submenu open.
    QAction* profilesItem = menu.actions().first();
    menu.setActiveAction(profilesItem);
    QMenu* submenu = profilesItem->menu();
    // Opens the submenu flush against the main menu's left edge, top edges aligned: x = menu left
    // − submenu width.
    submenu->popup(menu.geometry().topLeft() - QPoint(submenu->sizeHint().width(), 0));
    // The result is ignored, so the shot is taken even if the submenu never appears.
    Shot::waitFor([&] { return submenu->isVisible(); });
    Shot::settle(300);
    const QRect both = menu.geometry().united(submenu->geometry());
    // The save is evaluated before ok, so this shot is written even when the first one failed.
    ok = shot.save(shot.grabScreen(both), QStringLiteral("tray-menu-profiles")) && ok;
    submenu->hide();
    menu.hide();
    return ok;
}

bool hud(Shot& shot, int level) {
    addDisplays();
    BrightnessHUDController& hud = BrightnessHUDController::shared();
    const QString key = DisplayManager::shared().displays().front().persistentId();
    const QString name = QStringLiteral("hud-%1").arg(level);

    // As an X server without a compositor shows it.
    hud.setCompositingProbe([] { return false; });
    hud.showHUD(level, key);
    Shot::settle(400);
    QQuickWindow* window = hud.hudWindow();
    bool ok = shot.save(shot.grabScreen(window->geometry().adjusted(-12, -12, 12, 12)), name);

    // As a compositor blends it over a desktop.
    hud.setCompositingProbe([] { return true; });
    hud.showHUD(level, key);
    Shot::settle(400);
    const QImage content = hud.hudWindow()->grabWindow();
    // Adds a 12-logical-pixel margin on each side in device pixels. At a ratio of 2, a 400×200
    // grab gives a 448×248 image with the content at (24, 24).
    QImage desktop(content.size() + QSize(24, 24) * content.devicePixelRatio(), QImage::Format_ARGB32);
    QPainter p(&desktop);
    QLinearGradient wallpaper(0, 0, desktop.width(), desktop.height());
    wallpaper.setColorAt(0, QColor(0x5a, 0x8d, 0xb8));
    wallpaper.setColorAt(1, QColor(0xd9, 0xc8, 0xa0));
    p.fillRect(desktop.rect(), wallpaper);
    QImage pixels = content;
    // With a ratio of 1, drawImage places the pixels one to one. Otherwise the grab would be drawn
    // scaled down by its ratio inside the wallpaper.
    pixels.setDevicePixelRatio(1);
    p.drawImage(QPoint(12, 12) * content.devicePixelRatio(), pixels);
    // Ends painting before the image is saved.
    p.end();
    ok = shot.save(desktop, name + QStringLiteral("-composited")) && ok;
    hud.hudWindow()->hide();
    return ok;
}

// Runs at static initialisation and adds the scene to the registry. main sorts the registry by
// name, so the order of registration does not matter.
const SceneRegistration trayIconScene(QStringLiteral("tray-icon"), trayIcon);
const SceneRegistration trayMenuScene(QStringLiteral("tray-menu"), trayMenu);
const SceneRegistration hud30Scene(QStringLiteral("hud-30"), [](Shot& s) { return hud(s, 30); });
const SceneRegistration hud80Scene(QStringLiteral("hud-80"), [](Shot& s) { return hud(s, 80); });

}  // namespace

}  // namespace dovra::screenshots
