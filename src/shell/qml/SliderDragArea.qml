import QtQuick

// The pointer area of a popover slider. A press and every move report the
// pointer's x; the drag stays the slider's when the pointer drifts off it (no
// scrolling area takes it over), and it ends on release or when the pointer is
// taken away (the window deactivated or hidden), so what is shown gets sent.
MouseArea {
    signal moved(real x)
    signal ended()

    anchors.fill: parent
    preventStealing: true
    // A hidden window gets no release; disabling the area lets go of the pointer.
    enabled: !Window.window || Window.window.visible
    onPressed: (mouse) => moved(mouse.x)
    onPositionChanged: (mouse) => moved(mouse.x)
    onReleased: ended()
    onCanceled: ended()
    onEnabledChanged: if (!enabled && pressed) ended()
}
