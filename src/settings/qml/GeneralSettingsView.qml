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
    // Asks the scroll area around the tab to show an item of this view.
    signal revealRequested(Item item)

    // A check's outcome appears below the update row, often below the window's
    // edge: bring it into view once the layout has placed it.
    property bool statusRevealPending: false
    Connections {
        target: view.updater
        function onStatusChanged() {
            if (view.updater.statusText === "") return
            view.statusRevealPending = true
            Qt.callLater(view.revealStatus)
        }
    }
    function revealStatus() {
        if (!statusRevealPending || updateStatus.width <= 0) return
        statusRevealPending = false
        revealRequested(updateStatus)
    }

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
                    objectName: "restoreOnQuitRow"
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
                Keys.onLeftPressed: view.model.quickDimPercentage = SettingsFormat.quickDimStep(view.model.quickDimPercentage, -1)
                Keys.onRightPressed: view.model.quickDimPercentage = SettingsFormat.quickDimStep(view.model.quickDimPercentage, 1)

                // 5 % at the left end, 50 % at the right, the range the slider offers.
                readonly property real fraction: SettingsFormat.quickDimFraction(view.model.quickDimPercentage)

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 8
                    radius: 4
                    color: SettingsPalette.settingsBorder
                }
                Rectangle {
                    objectName: "quickDimFill"
                    anchors.verticalCenter: parent.verticalCenter
                    width: SettingsFormat.quickDimFillWidth(view.model.quickDimPercentage, slider.width)
                    height: 8
                    radius: 4
                    color: SettingsPalette.accentTeal
                }
                SettingsSliderKnob {
                    objectName: "quickDimKnob"
                    fraction: slider.fraction
                }
                FocusRing {
                    focused: slider.activeFocus
                    cornerRadius: 10
                }
                // Every step is stored as it is shown, so the end of a drag has nothing to add.
                SettingsSliderInput {
                    objectName: "quickDimSliderInput"
                    onMoved: (position, trackWidth) => view.model.dragQuickDim(position, trackWidth)
                }
            }
            Text {
                objectName: "quickDimLevelText"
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
        // A build without an endpoint says so and leaves the stored choice alone.
        SettingsSwitchRow {
            objectName: "crashReportsRow"
            title: "Send crash reports (Sentry)"
            subtitle: view.model.sendsCrashReports
                      ? "Crash reports help us improve Dovra. No personal data is collected."
                      : "This build sends no crash reports."
            showsSwitch: view.model.sendsCrashReports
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
            visible: view.updater.hasFeed
            text: view.updater.isChecking ? "Checking..." : "Check for Updates..."
            enabled: view.updater.canCheckForUpdates && !view.updater.isChecking
            // Dimmed while no check may start; a running check's word stays readable.
            opacity: enabled || view.updater.isChecking ? 1 : 0.4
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

        // In place of a button that could never be pressed.
        Text {
            objectName: "noUpdateFeedText"
            visible: !view.updater.hasFeed
            text: "This build does not check for updates."
            color: SettingsPalette.secondaryText
            font.pixelSize: 12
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
        id: updateStatus
        objectName: "updateStatus"
        onYChanged: Qt.callLater(view.revealStatus)
        onHeightChanged: Qt.callLater(view.revealStatus)
        onWidthChanged: Qt.callLater(view.revealStatus)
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
