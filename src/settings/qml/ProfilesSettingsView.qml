import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Dovra

// The profile list beside the selected profile's detail panel, and the
// add-trigger sheet.
RowLayout {
    id: view
    objectName: "profilesSettingsView"
    spacing: 20

    property ProfilesSettingsModel model: ProfilesSettingsModel {}
    property alias showingAddTrigger: sheetPopup.visible

    ColumnLayout {
        Layout.preferredWidth: 110
        Layout.maximumWidth: 110
        Layout.alignment: Qt.AlignTop
        spacing: 2
        Repeater {
            model: view.model.profiles
            ProfileListRow {
                required property var modelData
                objectName: "profileListRow"
                name: modelData.name
                isActive: modelData.isActive
                isSelected: modelData.id === view.model.selectedId
                onClicked: view.model.select(modelData.id)
            }
        }
        Item { Layout.fillHeight: true }
    }

    // As tall as its own content: a long list beside it must not push Apply and
    // Update down to the list's end.
    ProfileDetailPanel {
        id: detailPanel
        objectName: "profileDetailPanel"
        visible: view.model.selectedId !== ""
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.alignment: Qt.AlignTop
        model: view.model
        onAddTrigger: sheetPopup.open()
    }

    ColumnLayout {
        visible: view.model.selectedId === ""
        Layout.fillWidth: true
        Layout.fillHeight: true
        Item { Layout.fillHeight: true }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Select a profile"
            color: SettingsPalette.secondaryText
            font.pixelSize: 12
        }
        Item { Layout.fillHeight: true }
    }

    Popup {
        id: sheetPopup
        objectName: "addTriggerPopup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: 320
        height: 280
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        background: Rectangle {
            color: SettingsPalette.settingsBackground
            border.color: SettingsPalette.settingsDivider
            radius: 10
            clip: true
        }
        contentItem: Loader {
            // A new sheet, with fresh values, for every presentation.
            active: sheetPopup.visible
            focus: true
            sourceComponent: AddTriggerSheet {
                profileId: view.model.selectedId
                onDismiss: sheetPopup.close()
            }
        }
    }
    FocusReturn { popup: sheetPopup }
}
