#include "shell/AppDelegate.h"

#include <QGuiApplication>

#include "automation/HotkeyManager.h"
#include "automation/ProfileManager.h"
#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "display/GammaBrightnessService.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "nightshift/SunriseSunsetService.h"
#include "platform/AppContext.h"
#include "shell/BrightnessHUDController.h"
#include "shell/CrashReportingOptions.h"
#include "shell/MenuBarController.h"
#include "shell/ShellLog.h"

namespace dovra {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applyTrayOnlyPolicy() {
    // The popover and the brightness indicator are popups that bypass the window
    // manager, so they never appear in a taskbar or pager.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void AppDelegate::applicationDidFinishLaunching() {
    SettingsManager& settings = SettingsManager::shared();

    // Started once per run: a change of the setting counts from the next start.
    if (settings.defaults().boolValue(keys::sentryEnabled))
        if (CrashReporter* reporter = AppContext::current().platform().crashReporter.get())
            reporter->start(crashReportingOptions());

    applyTrayOnlyPolicy();

    DisplayManager& displays = DisplayManager::shared();
    connect(
        &displays, &DisplayManager::displaysChanged, this,
        [] { qCDebug(lcShell) << "first display refresh done"; }, Qt::SingleShotConnection);
    BrightnessController::shared();
    // Asks for the location when the stored schedule follows the sun (and later
    // whenever it comes to follow it).
    ColorTemperatureController::shared();
    ProfileManager::shared();
    HotkeyManager::shared();
    SunriseSunsetService::shared();

    m_menuBarController = std::make_unique<MenuBarController>();
    m_brightnessHUDController = &BrightnessHUDController::shared();

    // The display list is still empty here (its first refresh is queued), so in
    // practice each original table is recorded just before its first write.
    BrightnessController::shared().captureOriginalGammaForAllDisplays();

    if (!settings.defaults().boolValue(keys::hasCompletedOnboarding))
        settings.defaults().setBool(keys::hasCompletedOnboarding, true);
}

void AppDelegate::applicationWillTerminate() {
    SettingsManager& settings = SettingsManager::shared();
    if (auto* brightness = AppContext::current().find<BrightnessController>())
        brightness->dropPendingDDCWrites();
    // The brightness controller's gamma service, made here when a quit signal
    // came before start-up did: what an earlier run left dimmed is restored then too.
    if (settings.defaults().boolValue(keys::restoreOnQuit))
        GammaBrightnessService::shared().restoreAllOriginalGamma();
    settings.defaults().synchronize();
}

}  // namespace dovra
