#pragma once

#include <QObject>

#include <memory>

namespace dovra {

class BrightnessHUDController;
class MenuBarController;

// Brings the system up once the application has started and puts the displays
// back when it quits.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Start-up, in order: the settings store, crash reporting, the tray-only
    // policy, the shared services, the tray icon and popover, the brightness
    // indicator, the gamma capture, location authorisation when the schedule
    // needs it, the first-launch flag.
    void applicationDidFinishLaunching();
    // Writes back every recorded original gamma table when "restoreOnQuit" is on,
    // then makes the preferences durable.
    void applicationWillTerminate();

    // The application lives in the tray: it has no taskbar entry of its own and
    // closing its last window does not end it.
    static void applyTrayOnlyPolicy();

    MenuBarController* menuBarController() const { return m_menuBarController.get(); }
    BrightnessHUDController* brightnessHUDController() const { return m_brightnessHUDController; }

private:
    std::unique_ptr<MenuBarController> m_menuBarController;
    BrightnessHUDController* m_brightnessHUDController = nullptr;
};

}  // namespace dovra
