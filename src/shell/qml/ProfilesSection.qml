import QtQuick
import QtQuick.Controls.Basic
import Dovra

// The profiles row: one pill per profile in stored order (the active one teal
// with a check mark), then the add button that opens the "New Profile" dialog.
// The row scrolls sideways without a scroll bar; a fade at an edge shows that
// it goes on there, and the mouse wheel scrolls it while it has somewhere to go.
Item {
    id: root

    readonly property alias model: profiles
    // Room around the pills for their focus rings, which the row's clip would cut.
    readonly property real ringRoom: 4
    readonly property real fadeWidth: 24

    ProfilesModel {
        id: profiles
        onShowingNewProfileChanged: showingNewProfile ? dialog.open() : dialog.close()
        onActiveProfileIdChanged: root.revealActivePill()
    }

    implicitHeight: caption.implicitHeight + 10 + row.height + ringRoom

    // Brings the active profile's pill into view, as when the popover opens.
    function revealActivePill() {
        row.forceLayout()
        for (let i = 0; i < pills.count; ++i) {
            // By id: the pills' own highlight may not have followed the change yet.
            const pill = pills.itemAt(i)
            if (pill && pill.profile && pill.profile.id === profiles.activeProfileId)
                strip.reveal(pill)
        }
    }

    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window.visible)
                root.revealActivePill()
        }
    }

    Text {
        id: caption
        text: "PROFILES"
        color: PopoverPalette.secondaryText
        font.pixelSize: 11
        font.weight: Font.Medium
        font.letterSpacing: 0.5
    }

    Flickable {
        id: strip
        objectName: "profileStrip"
        x: -root.ringRoom
        y: caption.implicitHeight + 10 - root.ringRoom
        width: root.width + 2 * root.ringRoom
        height: row.height + 2 * root.ringRoom
        contentWidth: row.width + 2 * root.ringRoom
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row
            x: root.ringRoom
            y: root.ringRoom
            spacing: 8

            Repeater {
                id: pills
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
                    focused: addButton.activeFocus
                    cornerRadius: 16
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: profiles.openNewProfile()
                }
            }
        }

        // Scrolls a pill into view, clear of the fades.
        function reveal(item) {
            contentX = ScrollMath.revealed(contentX, width, contentWidth, row.x + item.x, item.width,
                                           root.fadeWidth)
        }
    }

    // The fades over the row's ends, shown where there is more row to scroll to.
    Rectangle {
        objectName: "profileFadeStart"
        x: strip.x
        y: strip.y
        width: root.fadeWidth
        height: strip.height
        visible: strip.contentX > 0.5
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: PopoverPalette.popoverBackground }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        objectName: "profileFadeEnd"
        x: strip.x + strip.width - width
        y: strip.y
        width: root.fadeWidth
        height: strip.height
        visible: strip.contentX + strip.width < strip.contentWidth - 0.5
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: PopoverPalette.popoverBackground }
        }
    }

    // A wheel turn over the row scrolls it sideways; at an end (or when the
    // row fits) the turn goes on to the popover's scrolling middle.
    MouseArea {
        objectName: "profileWheelArea"
        x: strip.x
        y: strip.y
        width: strip.width
        height: strip.height
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const x = ScrollMath.wheeled(strip.contentX, strip.width, strip.contentWidth,
                                         wheel.angleDelta, wheel.pixelDelta)
            wheel.accepted = x !== strip.contentX
            strip.contentX = x
        }
    }

    NewProfileDialog {
        id: dialog
        objectName: "newProfileDialog"
        profiles: profiles
    }
    FocusReturn { popup: dialog }
}
