import QtQuick

// The outline a control shows while it has keyboard focus.
Rectangle {
    objectName: "focusRing"
    property real cornerRadius: 4
    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.color: Qt.rgba(1, 1, 1, 0.55)
    border.width: 1.5
    antialiasing: true
}
