import QtQuick
import Dovra

// A profile's capsule: teal with black text and a check mark when it stands for
// the active profile; otherwise white text on the card colour, fainter unless
// the pointer is over it.
Rectangle {
    id: root

    property string name
    property bool isActive: false
    // A long name is cut short with an ellipsis so that the pill stays within this.
    property real maximumWidth: 180
    signal clicked()

    readonly property color foreground: isActive ? "black" : "white"

    implicitWidth: content.implicitWidth + 28
    implicitHeight: content.implicitHeight + 16
    radius: height / 2
    antialiasing: true
    color: isActive ? PopoverPalette.accentTeal
                    : Qt.rgba(PopoverPalette.cardBackground.r, PopoverPalette.cardBackground.g,
                              PopoverPalette.cardBackground.b, hover.hovered ? 1 : 0.6)

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: isActive
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6

        Text {
            id: check
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isActive
            font.family: Symbols.fontFamily
            font.pixelSize: 10
            font.bold: true
            text: Symbols.glyph("checkmark")
            color: root.foreground
        }
        Text {
            objectName: "pillName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth,
                            root.maximumWidth - 28 - (check.visible ? check.implicitWidth + content.spacing : 0))
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.foreground
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }

    FocusRing {
        focused: root.activeFocus
        cornerRadius: root.height / 2
    }

    HoverHandler {
        id: hover
    }

    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
