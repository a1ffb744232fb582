#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "settings/SoftwareUpdater.h"

namespace dovra {

// The General tab's state: four preferences read once when the tab is built and
// written on every change (never for the initial value), and the tab's own
// update-check wrapper.
class GeneralSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool restoreOnQuit READ restoreOnQuit WRITE setRestoreOnQuit NOTIFY restoreOnQuitChanged)
    Q_PROPERTY(int quickDimPercentage READ quickDimPercentage WRITE setQuickDimPercentage NOTIFY
                   quickDimPercentageChanged)
    Q_PROPERTY(bool sentryEnabled READ sentryEnabled WRITE setSentryEnabled NOTIFY sentryEnabledChanged)
    Q_PROPERTY(dovra::SoftwareUpdater* softwareUpdater READ softwareUpdater CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // False in a build without a crash-report endpoint: the setting then has no effect.
    Q_PROPERTY(bool sendsCrashReports READ sendsCrashReports CONSTANT)
public:
    explicit GeneralSettingsModel(QObject* parent = nullptr);

    bool launchAtLogin() const { return m_launchAtLogin; }
    bool restoreOnQuit() const { return m_restoreOnQuit; }
    int quickDimPercentage() const { return m_quickDimPercentage; }
    bool sentryEnabled() const { return m_sentryEnabled; }
    SoftwareUpdater* softwareUpdater() const { return m_softwareUpdater; }
    QString versionText() const;
    bool sendsCrashReports() const;

    void setLaunchAtLogin(bool value);
    void setRestoreOnQuit(bool value);
    void setQuickDimPercentage(int value);
    void setSentryEnabled(bool value);

    // The Quick Dim slider's drag at pointer position x on a track `width` wide.
    Q_INVOKABLE void dragQuickDim(double x, double width);

    // Registers or unregisters the login item; a failure only prints
    // "Failed to set launch at login: " and the reason.
    static void applyLaunchAtLogin(bool enabled);

signals:
    void launchAtLoginChanged();
    void restoreOnQuitChanged();
    void quickDimPercentageChanged();
    void sentryEnabledChanged();

private:
    bool m_launchAtLogin;
    bool m_restoreOnQuit;
    int m_quickDimPercentage;
    bool m_sentryEnabled;
    SoftwareUpdater* m_softwareUpdater;
};

}  // namespace dovra
