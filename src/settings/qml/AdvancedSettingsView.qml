import QtQuick
import QtQuick.Layouts
import Dovra

// The contrast switch, the Debug card (refresh, reset of all settings) and About.
ColumnLayout {
    id: view
    objectName: "advancedSettingsView"
    spacing: 12

    property AdvancedSettingsModel model: AdvancedSettingsModel {}

    SettingsRow {
        Layout.fillWidth: true
        icon: "slider.horizontal.below.rectangle"
        SettingsSwitchRow {
            objectName: "contrastRow"
            title: "Enable contrast control"
            subtitle: "Shows contrast slider for DDC/CI displays"
            titleSpacing: 2
            checked: view.model.contrastEnabled
            onToggled: value => view.model.contrastEnabled = value
        }
    }

    SettingsCard {
        icon: "ladybug"
        title: "Debug"
        ColumnLayout {
            spacing: 10
            SettingsLinkButton {
                objectName: "advancedRefreshButton"
                symbol: "arrow.clockwise"
                text: "Refresh Displays"
                onClicked: view.model.refreshDisplays()
            }
            SettingsLinkButton {
                objectName: "resetAllSettingsButton"
                symbol: "trash"
                text: "Reset All Settings"
                tint: SettingsPalette.systemRed
                onClicked: view.model.resetAllSettings()
            }
        }
    }

    SettingsCard {
        icon: "info.circle"
        title: "About"
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: "Dovra"
                    color: SettingsPalette.primaryText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: view.model.versionText
                    color: SettingsPalette.secondaryText
                    font.pixelSize: 11
                }
            }
            // Only above a link: a build without links ends the card with the version.
            Rectangle {
                objectName: "aboutDivider"
                visible: websiteLink.visible || reportLink.visible
                Layout.fillWidth: true
                implicitHeight: 1
                color: SettingsPalette.settingsDivider
            }
            SettingsLinkButton {
                id: websiteLink
                objectName: "websiteLink"
                visible: view.model.hasWebsite
                symbol: "link"
                text: "Website"
                Accessible.role: Accessible.Link
                onClicked: view.model.openWebsite()
            }
            SettingsLinkButton {
                id: reportLink
                objectName: "reportLink"
                visible: view.model.hasReportAddress
                symbol: "exclamationmark.bubble"
                text: "Report an Issue"
                Accessible.role: Accessible.Link
                onClicked: view.model.openReportAddress()
            }
        }
    }
}
