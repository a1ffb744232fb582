import QtQuick
import Dovra

// The card shown instead of the display cards while no display is known.
Rectangle {
    id: root

    implicitHeight: content.implicitHeight + 48
    radius: 12
    antialiasing: true
    color: PopoverPalette.cardBackground

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            font.family: Symbols.fontFamily
            font.pixelSize: 28
            text: Symbols.glyph("display.trianglebadge.exclamationmark")
            color: PopoverPalette.secondaryText
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No Displays Found"
                color: PopoverPalette.primaryText
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Connect an external display"
                color: PopoverPalette.secondaryText
                font.pixelSize: 11
            }
        }
    }
}
