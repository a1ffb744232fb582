import QtQuick
import QtQuick.Controls.Basic
import Dovra

// A plain button (no platform chrome): callers give the label as contentItem and
// any background. Tab reaches it; Space and Return press it.
AbstractButton {
    id: control
    property real focusRadius: 6

    focusPolicy: Qt.StrongFocus
    padding: 0
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        focused: control.activeFocus
        cornerRadius: control.focusRadius
        outset: control.background ? 4 : 6
    }
}
