#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "platform/Updater.h"

namespace dovra {

// The General tab's update-check wrapper: starts the platform's updater when it
// is created and republishes whether a check may start, plus the outcome of the
// last check it saw. One is made for each visit to the tab.
class SoftwareUpdater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the General tab's model")
    // False in a build without an update feed, where no check ever starts.
    Q_PROPERTY(bool hasFeed READ hasFeed CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY statusChanged)
    Q_PROPERTY(bool checkFailed READ checkFailed NOTIFY statusChanged)
public:
    explicit SoftwareUpdater(QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    bool hasFeed() const { return m_updater && m_updater->hasFeed(); }
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // True while a check runs, also one started by an earlier visit to the tab.
    bool isChecking() const { return m_checking; }
    // The outcome of the last check seen; empty before one and while one runs.
    QString statusText() const { return m_statusText; }
    bool updateAvailable() const { return m_releasePage.isValid(); }
    bool checkFailed() const { return m_failed; }
    QUrl releasePage() const { return m_releasePage; }

    // The "Check for Updates..." action.
    Q_INVOKABLE void checkForUpdates();
    // Opens the found update's release page with the desktop's default handler.
    Q_INVOKABLE void openReleasePage();

signals:
    void canCheckForUpdatesChanged();
    void statusChanged();

private:
    void republishCanCheck();
    void showResult(const Updater::CheckResult& result);

    Updater* m_updater = nullptr;
    int m_observerToken = 0;
    bool m_canCheckForUpdates = false;
    bool m_checking = false;
    bool m_failed = false;
    QString m_statusText;
    QUrl m_releasePage;
};

}  // namespace dovra
