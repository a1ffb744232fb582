import QtQuick
import QtQuick.Layouts
import Dovra

// Launch at login, restore on quit, the Quick Dim level, crash reports and the
// update check with the version.
ColumnLayout {
    id: view
    objectName: "generalSettingsView"
    spacing: 14

    property GeneralSettingsModel model: GeneralSettingsModel {}
    readonly property SoftwareUpdater updater: model.softwareUpdater

    // The login box: two rows sharing one outlined box.
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: loginColumn.implicitHeight
        radius: 12
        color: SettingsPalette.settingsCardFill
        border.color: SettingsPalette.settingsDivider
        border.width: 1

        ColumnLayout {
            id: loginColumn
            width: parent.width
            spacing: 0
            SettingsRowContent {
                icon: "power"
                SettingsSwitchRow {
                    objectName: "launchAtLoginRow"
                    title: "Launch at login"
                    subtitle: "Start Dovra when you log in"
                    checked: view.model.launchAtLogin
                    onToggled: value => view.model.launchAtLogin = value
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: SettingsPalette.settingsDivider
            }
            SettingsRowContent {
                icon: "arrow.counterclockwise"
                SettingsSwitchRow {
                    title: "Restore display settings on quit"
                    subtitle: "Reset brightness when closing app"
                    checked: view.model.restoreOnQuit
                    onToggled: value => view.model.restoreOnQuit = value
                }
            }
        }
    }

    SettingsCard {
        icon: "sparkles"
        title: "Quick Dim"
        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            Text {
                text: "Quick dim level:"
                color: SettingsPalette.secondaryText
                font.pixelSize: 12
            }
            Item {
                id: slider
                objectName: "quickDimSlider"
                Layout.fillWidth: true
                implicitHeight: 24
                activeFocusOnTab: true
                Accessible.role: Accessible.Slider
                Accessible.name: "Quick dim level"
                Accessible.description: view.model.quickDimPercentage + "%"
                Keys.onLeftPressed: view.model.stepQuickDim(-1)
                Keys.onRightPressed: view.model.stepQuickDim(1)

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 8
                    radius: 4
                    color: SettingsPalette.settingsBorder
                    border.width: slider.activeFocus ? 1 : 0
                    border.color: SettingsPalette.accentTeal
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: SettingsFormat.quickDimFillWidth(view.model.quickDimPercentage, slider.width)
                    height: 8
                    radius: 4
                    color: SettingsPalette.accentTeal
                }
                MouseArea {
                    anchors.fill: parent
                    // The drag stays the slider's when the pointer drifts up or down.
                    preventStealing: true
                    onPressed: mouse => { slider.forceActiveFocus(); view.model.dragQuickDim(mouse.x, width) }
                    onPositionChanged: mouse => view.model.dragQuickDim(mouse.x, width)
                }
            }
            Text {
                Layout.preferredWidth: 40
                horizontalAlignment: Text.AlignRight
                text: view.model.quickDimPercentage + "%"
                color: SettingsPalette.primaryText
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }

    SettingsCard {
        icon: "gearshape.fill"
        title: "Privacy"
        SettingsSwitchRow {
            title: "Send crash reports (Sentry)"
            subtitle: "Crash reports help us improve Dovra. No personal data is collected."
            checked: view.model.sentryEnabled
            onToggled: value => view.model.sentryEnabled = value
        }
    }

    // The update row: the check button and the version.
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 8

        SettingsButton {
            id: checkButton
            objectName: "checkForUpdatesButton"
            text: "Check for Updates..."
            enabled: view.updater.canCheckForUpdates
            opacity: enabled ? 1 : 0.4
            focusRadius: 20
            onClicked: view.updater.checkForUpdates()
            leftPadding: 16
            rightPadding: 16
            topPadding: 10
            bottomPadding: 10
            background: Rectangle {
                radius: 20
                color: SettingsPalette.settingsCardFill
                border.color: SettingsPalette.settingsDivider
                border.width: 1
            }
            contentItem: Row {
                spacing: 8
                SettingsSymbol {
                    name: "sparkle"
                    size: 12
                    color: SettingsPalette.accentTeal
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: checkButton.text
                    color: SettingsPalette.primaryText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        Item { Layout.fillWidth: true }

        Text {
            text: view.model.versionText
            color: SettingsPalette.secondaryText
            font.pixelSize: 12
            font.italic: true
        }
    }

    // The outcome of the last check, once there is one.
    RowLayout {
        objectName: "updateStatus"
        Layout.fillWidth: true
        visible: view.updater.statusText !== ""
        spacing: 10
        Text {
            objectName: "updateStatusText"
            Layout.fillWidth: true
            text: view.updater.statusText
            color: view.updater.checkFailed ? SettingsPalette.systemOrange : SettingsPalette.secondaryText
            font.pixelSize: 11
            wrapMode: Text.WordWrap
        }
        SettingsButton {
            objectName: "viewReleaseButton"
            visible: view.updater.updateAvailable
            text: "View Release"
            onClicked: view.updater.openReleasePage()
            contentItem: Text {
                text: "View Release"
                color: SettingsPalette.accentTeal
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }
}
