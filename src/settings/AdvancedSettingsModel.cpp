#include "settings/AdvancedSettingsModel.h"

#include <QUrl>

#include "BuildConfig.h"
#include "core/Async.h"
#include "display/DisplayManager.h"
#include "model/SettingsManager.h"
#include "platform/AppContext.h"
#include "settings/GeneralSettingsModel.h"
#include "settings/SettingsFormat.h"

namespace dovra {

namespace {
void open(const QUrl& url) {
    if (!url.isValid()) return;
    if (Workspace* workspace = AppContext::current().platform().workspace.get()) workspace->openUrl(url);
}
}  // namespace

AdvancedSettingsModel::AdvancedSettingsModel(QObject* parent)
    : QObject(parent),
      m_contrastEnabled(SettingsManager::shared().defaults().boolValue(keys::contrastEnabled)) {}

void AdvancedSettingsModel::setContrastEnabled(bool value) {
    if (value == m_contrastEnabled) return;
    m_contrastEnabled = value;
    SettingsManager::shared().defaults().setBool(keys::contrastEnabled, value);
    emit contrastEnabledChanged();
}

QString AdvancedSettingsModel::versionText() const {
    return SettingsFormat::versionText(QStringLiteral("1.0"));
}

bool AdvancedSettingsModel::hasWebsite() const { return !QStringLiteral(DOVRA_WEBSITE_URL).isEmpty(); }

bool AdvancedSettingsModel::hasReportAddress() const {
    return !QStringLiteral(DOVRA_REPORT_ADDRESS).isEmpty();
}

void AdvancedSettingsModel::refreshDisplays() {
    spawn([]() -> QCoro::Task<> { co_await DisplayManager::shared().refreshDisplays(); });
}

void AdvancedSettingsModel::resetAllSettings() {
    SettingsManager::shared().resetAllSettings();
    // "launchAtLogin" now reads off, so the login item goes too.
    GeneralSettingsModel::applyLaunchAtLogin(false);
    // The switch shows what is stored now, not what this tab read when it was built.
    const bool stored = SettingsManager::shared().defaults().boolValue(keys::contrastEnabled);
    if (stored == m_contrastEnabled) return;
    m_contrastEnabled = stored;
    emit contrastEnabledChanged();
}

void AdvancedSettingsModel::openWebsite() {
    if (hasWebsite()) open(QUrl(QStringLiteral(DOVRA_WEBSITE_URL)));
}

void AdvancedSettingsModel::openReportAddress() {
    if (!hasReportAddress()) return;
    const QString address = QStringLiteral(DOVRA_REPORT_ADDRESS);
    // A build may give a full address ("mailto:..." or a web form) or a bare mail address.
    open(address.contains(QLatin1Char(':')) ? QUrl(address) : QUrl(QStringLiteral("mailto:") + address));
}

}  // namespace dovra
