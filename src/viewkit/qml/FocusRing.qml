import QtQuick
import Dovra

// The ring around a control that has the keyboard focus: a dark line next to
// the control inside a white one, so one of the two stands out on every
// background (teal buttons and fills, dark cards). Shown only while the
// keyboard is in use (FocusCue); a mouse press anywhere hides it.
Item {
    id: ring
    objectName: "focusRing"
    // The control has the focus; by default the item the ring surrounds.
    property bool focused: parent ? parent.activeFocus : false
    property real cornerRadius: 4
    // How far the ring lies outside the control: more for a control drawn by
    // its label alone, whose glyphs reach its edges.
    property real outset: 4
    // Read as the ring is made, not first when a control takes the focus: the
    // cue must be watching before the key press that moves the focus here.
    readonly property bool keyboard: FocusCue.keyboard

    anchors.fill: parent
    anchors.margins: -outset
    visible: focused && keyboard
    // Over the neighbours a ring reaches into.
    z: 100

    Rectangle {
        anchors.fill: parent
        radius: ring.cornerRadius + ring.outset
        color: "transparent"
        border.color: "white"
        border.width: 2
        antialiasing: true
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: ring.cornerRadius + ring.outset - 2
        color: "transparent"
        border.color: Qt.rgba(0, 0, 0, 0.85)
        border.width: 2
        antialiasing: true
    }
}
