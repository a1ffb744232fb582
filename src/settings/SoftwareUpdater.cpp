/*
 * Connects the platform Updater to QML. The constructor registers an observer whose callbacks
 * republish canCheckForUpdates and turn each finished check into status text. The destructor
 * removes that observer by its token.
 */
#include "settings/SoftwareUpdater.h"

#include "platform/AppContext.h"

namespace dovra {

SoftwareUpdater::SoftwareUpdater(QObject* parent) : QObject(parent) {
    m_updater = AppContext::current().platform().updater.get();
    // Without a platform updater, every property stays false or empty and no observer is added.
    if (!m_updater) return;
    Updater::Observer observer;
    observer.canCheckForUpdatesChanged = [this] { republishCanCheck(); };
    observer.checkFinished = [this](const Updater::CheckResult& result) { showResult(result); };
    m_observerToken = m_updater->addObserver(std::move(observer));
    m_updater->start();
    // Read after start, so a check still running from an earlier visit shows as checking.
    m_checking = m_updater->isChecking();
    republishCanCheck();
}

SoftwareUpdater::~SoftwareUpdater() {
    // Skipped once the application context is gone at shutdown.
    if (m_updater && AppContext::hasCurrent()) m_updater->removeObserver(m_observerToken);
}

void SoftwareUpdater::republishCanCheck() {
    const bool value = m_updater->canCheckForUpdates();
    // Emits only on a real change; the constructor's call publishes the first value.
    if (value == m_canCheckForUpdates) return;
    m_canCheckForUpdates = value;
    emit canCheckForUpdatesChanged();
}

void SoftwareUpdater::checkForUpdates() {
    if (!m_updater || !m_canCheckForUpdates) return;
    m_checking = true;
    m_failed = false;
    m_releasePage.clear();
    m_statusText.clear();
    // State is cleared and announced before the request, so the view shows the check as running.
    // The result comes back through showResult.
    emit statusChanged();
    m_updater->checkForUpdates();
}

void SoftwareUpdater::showResult(const Updater::CheckResult& result) {
    using Outcome = Updater::CheckResult::Outcome;
    m_checking = false;
    m_failed = result.outcome == Outcome::failed;
    m_releasePage.clear();
    switch (result.outcome) {
        case Outcome::upToDate: m_statusText = QStringLiteral("Dovra is up to date"); break;
        case Outcome::updateAvailable:
            m_statusText = QStringLiteral("Dovra %1 is available").arg(result.latestVersion);
            // The release page is set only in this case, which is what makes updateAvailable true.
            m_releasePage = result.releasePage;
            break;
        case Outcome::failed: m_statusText = result.message; break;
    }
    emit statusChanged();
}

void SoftwareUpdater::openReleasePage() {
    if (!m_releasePage.isValid()) return;
    if (Workspace* workspace = AppContext::current().platform().workspace.get())
        workspace->openUrl(m_releasePage);
}

}  // namespace dovra
