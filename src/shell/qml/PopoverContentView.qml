import QtQuick
import Dovra

// The popover's content, 320 x 420: a fixed header (logo, title, Quick Dim and
// the settings gear), a scrolling middle (display cards or the empty state,
// night shift, profiles) and a fixed footer (version and connection status).
// Escape asks the hosting window to close it.
FocusScope {
    id: root

    signal closeRequested()

    readonly property alias model: popover

    PopoverModel { id: popover }

    implicitWidth: 320
    implicitHeight: 420
    width: implicitWidth
    height: implicitHeight
    focus: true

    Keys.onEscapePressed: root.closeRequested()

    // The hosting window closed: a New Profile dialog left open goes, with the name typed into it.
    function popoverClosed() {
        if (profilesSection.model.showingNewProfile)
            profilesSection.model.cancelNewProfile()
    }

    Rectangle {
        anchors.fill: parent
        color: PopoverPalette.popoverBackground
    }

    // Header.
    Item {
        id: header
        width: parent.width
        height: 16 + Math.max(logo.height, title.implicitHeight, quickDim.height, gear.implicitHeight) + 12

        Row {
            x: 16
            y: 16
            height: parent.height - 28
            spacing: 8

            Rectangle {
                id: logo
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                radius: 6
                antialiasing: true
                color: PopoverPalette.accentTeal
                Text {
                    anchors.centerIn: parent
                    font.family: Symbols.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    text: Symbols.glyph("display")
                    color: "white"
                }
            }
            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                text: "Dovra"
                color: PopoverPalette.primaryText
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 16
            height: parent.height - 28
            spacing: 12

            QuickDimButton {
                id: quickDim
                objectName: "quickDimButton"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: gear
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                font.family: Symbols.fontFamily
                font.pixelSize: 14
                text: Symbols.glyph("gearshape.fill")
                color: PopoverPalette.secondaryText

                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "Settings"
                Accessible.onPressAction: popover.openSettings()
                Keys.onSpacePressed: popover.openSettings()
                Keys.onReturnPressed: popover.openSettings()

                FocusRing {
                    focused: gear.activeFocus
                    cornerRadius: 4
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: popover.openSettings()
                }
            }
        }
    }

    // Middle: scrolls vertically without a scroll bar; the header and footer stay put.
    Flickable {
        id: middle
        objectName: "middle"
        y: header.height
        width: parent.width
        height: footer.y - 12 - y
        contentWidth: width
        contentHeight: content.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            x: 16
            width: middle.width - 32
            spacing: 16

            Column {
                id: displayList
                width: parent.width
                spacing: 8

                EmptyDisplayState {
                    objectName: "emptyDisplayState"
                    width: parent.width
                    visible: !popover.hasDisplays
                }
                Repeater {
                    id: displayRepeater
                    objectName: "displayRepeater"
                    model: popover.displays
                    delegate: Column {
                        width: displayList.width
                        spacing: 8

                        DisplayCard {
                            objectName: "displayCard"
                            width: parent.width
                            display: modelData.display
                        }
                        Rectangle {
                            objectName: "displayDivider"
                            visible: modelData.showsDivider
                            width: parent.width
                            height: 1
                            color: PopoverPalette.trackBackground
                        }
                    }
                }
            }

            NightShiftSection {
                objectName: "nightShiftSection"
                width: parent.width
            }

            ProfilesSection {
                id: profilesSection
                objectName: "profilesSection"
                width: parent.width
            }
        }
    }

    // Footer.
    Item {
        id: footer
        y: root.height - height
        width: parent.width
        height: Math.max(version.implicitHeight, status.implicitHeight) + 12

        Text {
            id: version
            objectName: "versionText"
            x: 16
            text: popover.appVersionString
            color: PopoverPalette.secondaryText
            font.pixelSize: 11
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 6

            Rectangle {
                objectName: "statusDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                antialiasing: true
                color: popover.hasDisplays ? PopoverPalette.statusGreen : PopoverPalette.secondaryText
            }
            Text {
                id: status
                objectName: "statusText"
                text: popover.connectionStatus
                color: PopoverPalette.secondaryText
                font.pixelSize: 11
            }
        }
    }

    // Keeps the control that takes keyboard focus inside the scrolling middle in view.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.window ? root.Window.window.activeFocusItem : null
            let ancestor = item
            while (ancestor && ancestor !== content)
                ancestor = ancestor.parent
            if (!ancestor)
                return
            middle.contentY = ScrollMath.revealed(middle.contentY, middle.height, middle.contentHeight,
                                                  content.mapFromItem(item, 0, 0).y, item.height, 8)
        }
    }
}
