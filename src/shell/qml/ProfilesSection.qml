import QtQuick
import QtQuick.Controls.Basic
import Dovra

// The profiles row: one pill per profile in stored order (the active one teal
// with a check mark), then the add button that opens the "New Profile" dialog.
// The row scrolls sideways without a scroll bar.
Column {
    id: root

    readonly property alias model: profiles

    ProfilesModel {
        id: profiles
        onShowingNewProfileChanged: showingNewProfile ? dialog.open() : dialog.close()
    }

    spacing: 10

    Text {
        text: "PROFILES"
        color: PopoverPalette.secondaryText
        font.pixelSize: 11
        font.weight: Font.Medium
        font.letterSpacing: 0.5
    }

    Flickable {
        id: strip
        objectName: "profileStrip"
        width: root.width
        height: row.height
        contentWidth: row.width
        contentHeight: row.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row
            spacing: 8

            Repeater {
                // By count, so that a renamed or updated profile keeps its pill.
                model: profiles.count
                delegate: ProfilePillButton {
                    readonly property var profile: profiles.profiles[index]
                    objectName: "profilePill"
                    anchors.verticalCenter: parent.verticalCenter
                    name: profile ? profile.name : ""
                    isActive: profile !== undefined && profile.id === profiles.activeProfileId
                    onClicked: profiles.apply(index)
                    onActiveFocusChanged: if (activeFocus) strip.reveal(this)
                }
            }

            Rectangle {
                id: addButton
                objectName: "addProfileButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                radius: 16
                antialiasing: true
                color: PopoverPalette.cardBackground

                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "New Profile"
                Accessible.onPressAction: profiles.openNewProfile()
                Keys.onSpacePressed: profiles.openNewProfile()
                Keys.onReturnPressed: profiles.openNewProfile()
                onActiveFocusChanged: if (activeFocus) strip.reveal(this)

                Text {
                    anchors.centerIn: parent
                    font.family: Symbols.fontFamily
                    font.pixelSize: 12
                    text: Symbols.glyph("plus")
                    color: PopoverPalette.secondaryText
                }
                FocusRing {
                    visible: addButton.activeFocus
                    cornerRadius: 16
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: profiles.openNewProfile()
                }
            }
        }

        // Scrolls a pill that takes keyboard focus into view.
        function reveal(item) {
            if (item.x < contentX)
                contentX = item.x
            else if (item.x + item.width > contentX + width)
                contentX = item.x + item.width - width
        }
    }

    NewProfileDialog {
        id: dialog
        objectName: "newProfileDialog"
        profiles: profiles
    }
}
