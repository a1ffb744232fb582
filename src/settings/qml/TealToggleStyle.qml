import QtQuick
import QtQuick.Controls.Basic
import Dovra

// The settings window's switch: a 44 x 24 capsule, teal when on, with a white
// knob that slides with a short spring. Only the capsule takes taps; Space and
// Return flip it from the keyboard. Callers bind `checked` and react to `toggled`.
AbstractButton {
    id: control
    checkable: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 44
    implicitHeight: 24
    padding: 0
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    Keys.onReturnPressed: { toggle(); toggled() }
    Keys.onEnterPressed: { toggle(); toggled() }

    background: Rectangle {
        radius: height / 2
        color: control.checked ? SettingsPalette.accentTeal : SettingsPalette.settingsBorder
        Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.OutCubic } }
    }

    FocusRing {
        focused: control.activeFocus
        cornerRadius: control.height / 2
    }

    contentItem: Item {
        Rectangle {
            // The knob's shadow: black at 0.2, one point down.
            x: knob.x
            y: knob.y + 1
            width: 20
            height: 20
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        Rectangle {
            id: knob
            x: control.checked ? 22 : 2
            y: 2
            width: 20
            height: 20
            radius: 10
            color: "white"
            Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.OutBack; easing.overshoot: 0.9 } }
        }
    }
}
