import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Dovra

// The "New Profile" alert over the popover: a name field, "Cancel" and
// "Create". Return means "Create" and Escape "Cancel"; both close it.
Popup {
    id: root

    property ProfilesModel profiles

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 248
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 16

    onOpened: nameField.forceActiveFocus()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    background: Rectangle {
        radius: 10
        antialiasing: true
        color: Qt.rgba(0.19, 0.2, 0.22, 1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    contentItem: Column {
        spacing: 10

        Keys.onEscapePressed: root.profiles.cancelNewProfile()

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "New Profile"
            color: PopoverPalette.primaryText
            font.pixelSize: 13
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Enter a name for the new profile"
            color: PopoverPalette.secondaryText
            font.pixelSize: 11
        }
        TextField {
            id: nameField
            objectName: "profileNameField"
            width: parent.width
            placeholderText: "Profile Name"
            placeholderTextColor: PopoverPalette.secondaryText
            text: root.profiles ? root.profiles.newProfileName : ""
            onTextEdited: root.profiles.newProfileName = text
            onAccepted: root.profiles.createNewProfile()
            color: PopoverPalette.primaryText
            selectionColor: PopoverPalette.accentTealDark
            font.pixelSize: 12
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            Accessible.name: "Profile Name"
            background: Rectangle {
                radius: 5
                color: Qt.rgba(0, 0, 0, 0.25)
                border.width: 1
                border.color: nameField.activeFocus ? PopoverPalette.accentTeal : Qt.rgba(1, 1, 1, 0.15)
            }
        }
        Row {
            width: parent.width
            spacing: 8
            topPadding: 2

            DialogButton {
                objectName: "cancelButton"
                width: (parent.width - parent.spacing) / 2
                text: "Cancel"
                onClicked: root.profiles.cancelNewProfile()
            }
            DialogButton {
                objectName: "createButton"
                width: (parent.width - parent.spacing) / 2
                text: "Create"
                isDefault: true
                onClicked: root.profiles.createNewProfile()
            }
        }
    }

    component DialogButton: Rectangle {
        id: button
        property string text
        property bool isDefault: false
        signal clicked()

        height: 26
        radius: 6
        antialiasing: true
        color: isDefault ? PopoverPalette.accentTeal : Qt.rgba(1, 1, 1, 0.12)
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: button.clicked()
        Keys.onSpacePressed: button.clicked()
        Keys.onReturnPressed: button.clicked()

        Text {
            anchors.centerIn: parent
            text: button.text
            color: button.isDefault ? "black" : PopoverPalette.primaryText
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        FocusRing {
            focused: button.activeFocus
            cornerRadius: 6
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.clicked()
        }
    }
}
