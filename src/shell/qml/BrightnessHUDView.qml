import QtQuick
import Dovra

// The brightness indicator: sun symbol, level bar and the display's name on a
// dark rounded background (translucent where a compositor blends it).
Item {
    id: root

    property int brightness: 0
    property string displayName: ""
    property bool composited: true

    implicitWidth: 200
    implicitHeight: content.implicitHeight + 2 * 24

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: root.composited ? Qt.rgba(0.1, 0.1, 0.11, 0.82) : Qt.rgba(0.16, 0.16, 0.17, 1)
    }

    Column {
        id: content
        x: 24
        y: 24
        width: root.width - 48
        spacing: 12

        Text {
            objectName: "sunSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Symbols.glyph(HUDLayout.symbolName(root.brightness))
            font.family: Symbols.fontFamily
            font.pixelSize: 48
            color: "white"
        }

        Item {
            id: bar
            objectName: "levelBar"
            width: parent.width
            height: 8

            Rectangle {
                anchors.fill: parent
                radius: 4
                color: Qt.rgba(1, 1, 1, 0.3)
            }
            Rectangle {
                objectName: "levelFill"
                width: HUDLayout.fillWidth(root.brightness, bar.width)
                height: parent.height
                radius: Math.min(4, width / 2)
                color: "white"
            }
        }

        Text {
            objectName: "displayName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: root.displayName
            font.pixelSize: 10
            color: Qt.rgba(1, 1, 1, 0.8)
        }
    }
}
