import QtQuick

// The pointer input of a slider track. A drag that starts here stays here even
// when the pointer drifts across the scrolling area around it, and however the
// drag ends (release, the grab taken away, the window deactivated) `finished`
// is emitted once, so the caller can store what the slider shows.
MouseArea {
    id: area
    // Takes keyboard focus on a press.
    property Item focusTarget: parent
    readonly property bool dragging: d.dragging
    signal moved(real position, real trackWidth)
    signal finished()

    anchors.fill: parent
    preventStealing: true

    onPressed: mouse => {
        d.dragging = true
        if (focusTarget) focusTarget.forceActiveFocus(Qt.MouseFocusReason)
        moved(mouse.x, width)
    }
    onPositionChanged: mouse => { if (d.dragging) moved(mouse.x, width) }
    onReleased: d.end()
    onCanceled: d.end()

    Connections {
        target: area.Window.window
        function onActiveChanged() { if (!area.Window.window.active) d.end() }
    }

    QtObject {
        id: d
        property bool dragging: false
        function end() {
            if (!dragging) return
            dragging = false
            area.finished()
        }
    }
}
