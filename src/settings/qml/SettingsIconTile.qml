import QtQuick
import Dovra

// The rounded square behind a card's or row's symbol.
Rectangle {
    property string icon
    property color iconColor: SettingsPalette.accentTeal
    property real tileSize: 36
    property real glyphSize: 15

    implicitWidth: tileSize
    implicitHeight: tileSize
    radius: 10
    color: SettingsPalette.settingsIconTileFill

    SettingsSymbol {
        anchors.centerIn: parent
        name: parent.icon
        size: parent.glyphSize
        color: parent.iconColor
    }
}
