#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dovra {

// The Advanced tab: the contrast switch, a display refresh, the reset of all
// settings and the About links.
class AdvancedSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        bool contrastEnabled READ contrastEnabled WRITE setContrastEnabled NOTIFY contrastEnabledChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool hasWebsite READ hasWebsite CONSTANT)
    Q_PROPERTY(bool hasReportAddress READ hasReportAddress CONSTANT)
public:
    explicit AdvancedSettingsModel(QObject* parent = nullptr);

    bool contrastEnabled() const { return m_contrastEnabled; }
    void setContrastEnabled(bool value);
    QString versionText() const;
    bool hasWebsite() const;
    bool hasReportAddress() const;

    Q_INVOKABLE void refreshDisplays();
    // Removes every stored preference durably, registers the defaults again,
    // unregisters the login item (launch at login is off by default) and shows
    // the contrast switch's stored value.
    Q_INVOKABLE void resetAllSettings();
    Q_INVOKABLE void openWebsite();
    // A mail to the report address ("mailto:").
    Q_INVOKABLE void openReportAddress();

signals:
    void contrastEnabledChanged();

private:
    bool m_contrastEnabled;
};

}  // namespace dovra
