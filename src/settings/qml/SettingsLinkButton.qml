import QtQuick
import Dovra

// A symbol and a short text in one colour, without chrome.
SettingsButton {
    id: button
    property string symbol
    property color tint: SettingsPalette.accentTeal

    focusRadius: 4
    contentItem: Row {
        spacing: 6
        SettingsSymbol {
            name: button.symbol
            size: 10
            color: button.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.text
            color: button.tint
            font.pixelSize: 11
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
