import QtQuick
import Dovra

// The popover's on/off switch: a 44 x 24 capsule with a 20-pt knob. It shows
// the owner's value (`isOn`) and, on a tap or Space, emits `written` with its
// negation; it keeps no value of its own, so it moves only when the owner does.
Row {
    id: root

    property bool isOn: false
    // Shown before the switch unless empty; a tap on it does nothing.
    property string label: ""
    signal written(bool value)

    readonly property real knobOffset: track.knobOffset

    spacing: 8
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.onToggleAction: root.written(!root.isOn)
    Keys.onSpacePressed: root.written(!root.isOn)

    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.label !== ""
        text: root.label
        color: PopoverPalette.primaryText
        font.pixelSize: 13
    }

    Item {
        id: track
        objectName: "switchTrack"
        width: 44
        height: 24
        anchors.verticalCenter: parent.verticalCenter

        // The knob centre's shift from the track's centre, in points; the
        // track colour follows it, so both move with the spring.
        property real knobOffset: root.isOn ? 10 : -10
        Behavior on knobOffset {
            SpringAnimation {
                spring: ToggleSpring.spring
                damping: ToggleSpring.damping
                mass: ToggleSpring.mass
                epsilon: ToggleSpring.epsilon
            }
        }
        readonly property real onFraction: Math.max(0, Math.min(1, (knobOffset + 10) / 20))

        Rectangle {
            objectName: "switchFill"
            anchors.fill: parent
            radius: height / 2
            antialiasing: true
            readonly property color off: PopoverPalette.trackBackground
            readonly property color on: PopoverPalette.accentTeal
            color: Qt.rgba(off.r + (on.r - off.r) * track.onFraction,
                           off.g + (on.g - off.g) * track.onFraction,
                           off.b + (on.b - off.b) * track.onFraction, 1)
        }

        SoftShadow {
            x: knob.x
            y: knob.y
            diameter: 20
            blur: 1
            shadowOpacity: 0.2
        }

        Rectangle {
            id: knob
            objectName: "switchKnob"
            width: 20
            height: 20
            radius: 10
            antialiasing: true
            color: "white"
            x: (track.width - width) / 2 + track.knobOffset
            y: (track.height - height) / 2
        }

        FocusRing {
            focused: root.activeFocus
            cornerRadius: track.height / 2
        }

        MouseArea {
            anchors.fill: parent
            onClicked: root.written(!root.isOn)
        }
    }
}
