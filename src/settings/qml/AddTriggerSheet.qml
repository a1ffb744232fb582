import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dovra

// Builds one trigger for a profile: a time range, a power source or a set of
// connected displays. Made anew for every presentation; Escape cancels.
Rectangle {
    id: sheet
    property alias profileId: triggerModel.profileId
    readonly property AddTriggerModel model: triggerModel
    signal dismiss()

    objectName: "addTriggerSheet"
    implicitWidth: 320
    implicitHeight: 280
    radius: 10
    color: SettingsPalette.settingsBackground
    border.color: SettingsPalette.settingsDivider
    focus: true
    Keys.onEscapePressed: dismiss()

    AddTriggerModel { id: triggerModel }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            SettingsButton {
                objectName: "cancelTriggerButton"
                text: "Cancel"
                leftPadding: 10; rightPadding: 10; topPadding: 4; bottomPadding: 4
                onClicked: sheet.dismiss()
                background: Rectangle { radius: 5; color: SettingsPalette.settingsBorder }
                contentItem: Text { text: "Cancel"; color: SettingsPalette.secondaryText; font.pixelSize: 12 }
            }
            Item { Layout.fillWidth: true }
            Text {
                text: "Add Trigger"
                color: SettingsPalette.primaryText
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            SettingsButton {
                objectName: "addTriggerConfirmButton"
                text: "Add"
                leftPadding: 10; rightPadding: 10; topPadding: 4; bottomPadding: 4
                onClicked: { triggerModel.createTrigger(); sheet.dismiss() }
                background: Rectangle { radius: 5; color: SettingsPalette.settingsBorder }
                contentItem: Text { text: "Add"; color: SettingsPalette.accentTeal; font.pixelSize: 12; font.weight: Font.Medium }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: SettingsPalette.settingsDivider
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            spacing: 16

            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true
                Text { text: "Trigger Type"; color: SettingsPalette.secondaryText; font.pixelSize: 11 }
                SettingsSegmentedControl {
                    objectName: "triggerTypeControl"
                    Accessible.name: "Trigger Type"
                    segments: ["Time", "Power", "Displays"]
                    currentIndex: triggerModel.typeIndex
                    onActivated: index => triggerModel.typeIndex = index
                }
            }

            RowLayout {
                visible: triggerModel.typeIndex === 0
                spacing: 16
                ColumnLayout {
                    spacing: 4
                    Text { text: "Start"; color: SettingsPalette.secondaryText; font.pixelSize: 10 }
                    SettingsHourPicker {
                        Accessible.name: "Start"
                        hour: triggerModel.startHour
                        onHourChosen: h => triggerModel.startHour = h
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Text { text: "End"; color: SettingsPalette.secondaryText; font.pixelSize: 10 }
                    SettingsHourPicker {
                        Accessible.name: "End"
                        hour: triggerModel.endHour
                        onHourChosen: h => triggerModel.endHour = h
                    }
                }
            }

            ColumnLayout {
                visible: triggerModel.typeIndex === 1
                spacing: 6
                Layout.fillWidth: true
                Text { text: "Activate when"; color: SettingsPalette.secondaryText; font.pixelSize: 11 }
                SettingsSegmentedControl {
                    Accessible.name: "Activate when"
                    segments: ["On Battery", "Plugged In"]
                    currentIndex: triggerModel.requiresBattery ? 0 : 1
                    onActivated: index => triggerModel.requiresBattery = index === 0
                }
            }

            ColumnLayout {
                visible: triggerModel.typeIndex === 2
                spacing: 6
                Layout.fillWidth: true
                Text { text: "Required displays"; color: SettingsPalette.secondaryText; font.pixelSize: 11 }
                Text {
                    visible: triggerModel.displays.length === 0
                    text: "No displays connected"
                    color: SettingsPalette.secondaryText
                    font.pixelSize: 11
                }
                Repeater {
                    model: triggerModel.displays
                    SettingsButton {
                        required property var modelData
                        text: modelData.name
                        Accessible.role: Accessible.CheckBox
                        Accessible.checkable: true
                        Accessible.checked: modelData.ticked
                        Layout.fillWidth: true
                        onClicked: triggerModel.toggleDisplay(modelData.key)
                        contentItem: RowLayout {
                            SettingsSymbol {
                                name: modelData.ticked ? "checkmark.square.fill" : "square"
                                size: 14
                                color: modelData.ticked ? SettingsPalette.accentTeal : SettingsPalette.secondaryText
                            }
                            Text {
                                objectName: "requiredDisplayName"
                                text: modelData.name
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                color: SettingsPalette.primaryText
                                font.pixelSize: 11
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }

            Item { Layout.fillHeight: true }
        }
    }
}
