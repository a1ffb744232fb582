import QtQuick
import Dovra

// A symbol by name, drawn from the icon font.
Text {
    property string name
    property real size: 12

    text: Symbols.glyph(name)
    font.family: Symbols.fontFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
