import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dovra

// The selected profile: its name (stored on Return), the trigger card behind
// the Auto-Activation switch, and Apply / Update.
ColumnLayout {
    id: panel
    property ProfilesSettingsModel model
    property string profileId: model ? model.selectedId : ""
    signal addTrigger()

    // View-local: start afresh whenever another profile is shown.
    property string name: model ? model.selectedName : ""
    property bool autoActivationEnabled: true
    onProfileIdChanged: {
        name = model ? model.selectedName : ""
        autoActivationEnabled = true
    }

    spacing: 16

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        Text {
            text: "NAME"
            color: SettingsPalette.secondaryText
            font.pixelSize: 11
            font.weight: Font.Medium
            font.letterSpacing: 0.5
        }
        TextField {
            id: nameField
            objectName: "profileNameField"
            Layout.fillWidth: true
            text: panel.name
            onTextEdited: panel.name = text
            onAccepted: panel.model.renameSelected(text)
            color: SettingsPalette.primaryText
            font.pixelSize: 13
            leftPadding: 14
            rightPadding: 14
            topPadding: 12
            bottomPadding: 12
            selectByMouse: true
            Accessible.name: "Profile name"
            background: Rectangle {
                radius: 10
                color: SettingsPalette.settingsCardFill
                border.color: nameField.activeFocus ? SettingsPalette.accentTeal : SettingsPalette.settingsDivider
                border.width: 1
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: autoRow.implicitHeight + 24
        radius: 12
        color: SettingsPalette.settingsCardFill
        border.color: SettingsPalette.settingsDivider
        border.width: 1
        RowLayout {
            id: autoRow
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12
            Rectangle {
                implicitWidth: 32
                implicitHeight: 32
                radius: 8
                color: SettingsPalette.settingsIconTileFill
                SettingsSymbol {
                    anchors.centerIn: parent
                    name: "clock"
                    size: 13
                    color: SettingsPalette.secondaryText
                }
            }
            Text {
                text: "Auto-Activation"
                color: SettingsPalette.primaryText
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Item { Layout.fillWidth: true }
            TealToggleStyle {
                objectName: "autoActivationSwitch"
                Accessible.name: "Auto-Activation"
                checked: panel.autoActivationEnabled
                onToggled: panel.autoActivationEnabled = checked
            }
        }
    }

    Rectangle {
        objectName: "triggerCard"
        visible: panel.autoActivationEnabled
        Layout.fillWidth: true
        implicitHeight: triggerColumn.implicitHeight + 24
        radius: 12
        color: SettingsPalette.settingsCardFill
        border.color: SettingsPalette.settingsDivider
        border.width: 1
        ColumnLayout {
            id: triggerColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 0
            Repeater {
                model: panel.model ? panel.model.triggers : []
                ColumnLayout {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    TriggerRow {
                        description: modelData.description
                        onRemove: panel.model.removeTrigger(modelData.id)
                    }
                    Rectangle {
                        visible: index < panel.model.triggers.length - 1
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: SettingsPalette.settingsDivider
                    }
                }
            }
            SettingsButton {
                id: addTriggerButton
                objectName: "addTriggerButton"
                Layout.fillWidth: true
                Layout.topMargin: panel.model && panel.model.triggers.length > 0 ? 8 : 0
                text: "Add Trigger..."
                focusRadius: 10
                topPadding: 12
                bottomPadding: 12
                onClicked: panel.addTrigger()
                background: Rectangle {
                    radius: 10
                    color: "transparent"
                    border.color: SettingsPalette.settingsDivider
                    border.width: 1
                }
                contentItem: Text {
                    text: "Add Trigger..."
                    horizontalAlignment: Text.AlignHCenter
                    color: SettingsPalette.secondaryText
                    font.pixelSize: 12
                }
            }
        }
    }

    Item { Layout.fillHeight: true }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10
        SettingsButton {
            objectName: "applyProfileButton"
            Layout.fillWidth: true
            text: "Apply Profile"
            focusRadius: 12
            topPadding: 14
            bottomPadding: 14
            onClicked: panel.model.applySelected()
            background: Rectangle { radius: 12; color: SettingsPalette.accentTeal }
            contentItem: Text {
                text: "Apply Profile"
                horizontalAlignment: Text.AlignHCenter
                color: "black"
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
        SettingsButton {
            objectName: "updateProfileButton"
            Layout.fillWidth: true
            text: "Update with Current Settings"
            focusRadius: 10
            topPadding: 12
            bottomPadding: 12
            onClicked: panel.model.updateSelected()
            background: Rectangle {
                radius: 10
                color: "transparent"
                border.color: SettingsPalette.settingsDivider
                border.width: 1
            }
            contentItem: Text {
                text: "Update with Current Settings"
                horizontalAlignment: Text.AlignHCenter
                color: SettingsPalette.secondaryText
                font.pixelSize: 12
            }
        }
    }
}
