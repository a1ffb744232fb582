import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Dovra

// "Rename Display": a name field with Cancel and Save. Escape cancels, Return saves.
Popup {
    id: dialog
    property DisplaysSettingsModel model

    modal: true
    focus: true
    anchors.centerIn: T.Overlay.overlay
    width: 280
    padding: 16
    closePolicy: Popup.CloseOnEscape
    onClosed: model.cancelRename()
    onOpened: field.forceActiveFocus()

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    background: Rectangle {
        radius: 12
        color: SettingsPalette.settingsCardFill
        border.color: SettingsPalette.settingsDivider
        border.width: 1
    }

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            text: "Rename Display"
            color: SettingsPalette.primaryText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignHCenter
        }
        TextField {
            id: field
            objectName: "displayNameField"
            Layout.fillWidth: true
            placeholderText: "Display Name"
            placeholderTextColor: SettingsPalette.secondaryText
            text: dialog.model ? dialog.model.customName : ""
            onTextEdited: dialog.model.customName = text
            color: SettingsPalette.primaryText
            font.pixelSize: 13
            Accessible.name: "Display Name"
            onAccepted: save()
            background: Rectangle {
                radius: 6
                color: SettingsPalette.settingsBackground
                border.color: field.activeFocus ? SettingsPalette.accentTeal : SettingsPalette.settingsDivider
                border.width: 1
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SettingsButton {
                objectName: "renameCancelButton"
                text: "Cancel"
                onClicked: dialog.close()
                leftPadding: 14; rightPadding: 14; topPadding: 6; bottomPadding: 6
                background: Rectangle { radius: 6; color: SettingsPalette.settingsBorder }
                contentItem: Text { text: "Cancel"; color: SettingsPalette.primaryText; font.pixelSize: 12 }
            }
            SettingsButton {
                objectName: "renameSaveButton"
                text: "Save"
                onClicked: dialog.save()
                leftPadding: 14; rightPadding: 14; topPadding: 6; bottomPadding: 6
                background: Rectangle { radius: 6; color: SettingsPalette.accentTeal }
                contentItem: Text { text: "Save"; color: "black"; font.pixelSize: 12; font.weight: Font.Medium }
            }
        }
    }

    function save() {
        model.saveRename()
        close()
    }
}
