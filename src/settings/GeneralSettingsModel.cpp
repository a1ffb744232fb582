/*
 * Backs the General tab. It reads four preferences once at construction, and each setter writes
 * its value only when it differs. The launch-at-login setter also registers or unregisters the
 * login item. applyLaunchAtLogin is static so it can be called without an instance. The model owns
 * a SoftwareUpdater parented to itself.
 */
#include "settings/GeneralSettingsModel.h"

#include "core/Log.h"
#include "display/BrightnessController.h"
#include "model/SettingsManager.h"
#include "platform/AppContext.h"
#include "settings/SettingsFormat.h"

namespace dovra {

GeneralSettingsModel::GeneralSettingsModel(QObject* parent) : QObject(parent) {
    Preferences& defaults = SettingsManager::shared().defaults();
    m_launchAtLogin = defaults.boolValue(keys::launchAtLogin);
    m_restoreOnQuit = defaults.boolValue(keys::restoreOnQuit);
    // A hand-edited level outside the slider shows as the level Quick Dim uses.
    m_quickDimPercentage = int(BrightnessController::quickDimTarget());
    m_sentryEnabled = defaults.boolValue(keys::sentryEnabled);
    // The updater is parented to this model, so it is deleted with the model.
    m_softwareUpdater = new SoftwareUpdater(this);
}

QString GeneralSettingsModel::versionText() const {
    return SettingsFormat::versionText(QStringLiteral("1.0.0"));
}

bool GeneralSettingsModel::sendsCrashReports() const {
    const CrashReporter* reporter = AppContext::current().platform().crashReporter.get();
    // Returns false when no crash reporter exists.
    return reporter && reporter->hasEndpoint();
}

void GeneralSettingsModel::setLaunchAtLogin(bool value) {
    if (value == m_launchAtLogin) return;
    m_launchAtLogin = value;
    SettingsManager::shared().defaults().setBool(keys::launchAtLogin, value);
    applyLaunchAtLogin(value);
    emit launchAtLoginChanged();
}

void GeneralSettingsModel::setRestoreOnQuit(bool value) {
    if (value == m_restoreOnQuit) return;
    m_restoreOnQuit = value;
    SettingsManager::shared().defaults().setBool(keys::restoreOnQuit, value);
    emit restoreOnQuitChanged();
}

void GeneralSettingsModel::setQuickDimPercentage(int value) {
    if (value == m_quickDimPercentage) return;
    m_quickDimPercentage = value;
    // The value is stored as given, with no clamping here.
    SettingsManager::shared().defaults().setInteger(keys::quickDimPercentage, value);
    emit quickDimPercentageChanged();
}

void GeneralSettingsModel::setSentryEnabled(bool value) {
    if (value == m_sentryEnabled) return;
    m_sentryEnabled = value;
    SettingsManager::shared().defaults().setBool(keys::sentryEnabled, value);
    emit sentryEnabledChanged();
}

void GeneralSettingsModel::dragQuickDim(double x, double width) {
    // The level goes through the setter, so dragging within the same level writes nothing.
    setQuickDimPercentage(SettingsFormat::quickDimLevel(x, width));
}

void GeneralSettingsModel::applyLaunchAtLogin(bool enabled) {
    LoginItem* item = AppContext::current().platform().loginItem.get();
    // Without a login-item service, nothing is registered and nothing is logged.
    if (!item) return;
    // A nullopt result means success; only a returned message is logged.
    const std::optional<QString> error = enabled ? item->registerItem() : item->unregisterItem();
    if (error) logLine(QStringLiteral("Failed to set launch at login: ") + *error);
}

}  // namespace dovra
