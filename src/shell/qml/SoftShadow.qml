import QtQuick

// A soft round shadow under a circle of `diameter` points: stacked translucent
// circles stand in for a blur, since the software renderer has no shader effects.
Item {
    id: root
    property real diameter: 14
    property real blur: 2
    property real shadowOpacity: 0.3
    property real offsetY: 1
    readonly property int layers: 4

    width: diameter
    height: diameter

    Repeater {
        model: root.layers
        Rectangle {
            readonly property real grow: root.blur * (root.layers - index) / root.layers
            x: -grow
            y: root.offsetY - grow
            width: root.diameter + 2 * grow
            height: width
            radius: width / 2
            antialiasing: true
            // Layers add up to about shadowOpacity at the centre, fading towards the rim.
            color: Qt.rgba(0, 0, 0, 1 - Math.pow(1 - root.shadowOpacity, 1 / root.layers))
        }
    }
}
