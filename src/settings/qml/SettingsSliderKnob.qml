import QtQuick
import Dovra

// A settings slider's knob: a white 14 pt circle over its shadow (black at
// 0.2, one point down), at `fraction` of the track that is its parent.
Item {
    property real fraction

    x: SettingsFormat.knobOffset(fraction, parent ? parent.width : 0)
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    width: 14
    height: 14

    Rectangle {
        y: 1
        width: 14
        height: 14
        radius: 7
        color: Qt.rgba(0, 0, 0, 0.2)
    }
    Rectangle {
        width: 14
        height: 14
        radius: 7
        color: "white"
    }
}
