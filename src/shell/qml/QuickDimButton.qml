import QtQuick
import Dovra

// The header's Quick Dim pill: teal with black text while Quick Dim is on, a
// grey outline with grey text while it is off. A click starts the toggle.
Rectangle {
    id: root

    readonly property bool isOn: quickDim.quickDimEnabled
    readonly property color foreground: isOn ? "black" : PopoverPalette.secondaryText

    QuickDimModel { id: quickDim }

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 12
    radius: height / 2
    antialiasing: true
    color: isOn ? PopoverPalette.accentTeal : "transparent"
    border.width: isOn ? 0 : 1
    border.color: Qt.rgba(PopoverPalette.secondaryText.r, PopoverPalette.secondaryText.g,
                          PopoverPalette.secondaryText.b, 0.3)

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: "Quick Dim"
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.onPressAction: quickDim.toggle()
    Keys.onSpacePressed: quickDim.toggle()
    Keys.onReturnPressed: quickDim.toggle()

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6

        Text {
            anchors.verticalCenter: parent.verticalCenter
            font.family: Symbols.fontFamily
            font.pixelSize: 11
            text: Symbols.glyph("sparkles")
            color: root.foreground
        }
        Text {
            objectName: "quickDimLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: "Quick Dim"
            font.pixelSize: 12
            font.weight: Font.Medium
            color: root.foreground
        }
    }

    FocusRing {
        focused: root.activeFocus
        cornerRadius: root.height / 2
    }

    MouseArea {
        anchors.fill: parent
        onClicked: quickDim.toggle()
    }
}
