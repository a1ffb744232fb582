import QtQuick
import Dovra

// One tab of the bar: its symbol on a tile (teal when selected, card fill while
// hovered) over its title; 70 pt wide.
SettingsButton {
    id: button
    property string title
    property string symbol
    property bool isSelected

    text: title
    Accessible.role: Accessible.PageTab
    Accessible.selected: isSelected
    focusRadius: 12
    implicitWidth: 70
    implicitHeight: column.implicitHeight

    contentItem: Item {
        Column {
            id: column
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Item {
                width: 48
                height: 40
                anchors.horizontalCenter: parent.horizontalCenter
                Rectangle {
                    objectName: "tabTile"
                    anchors.fill: parent
                    radius: 12
                    // Selection fades in over 0.15 s; hover shows at once.
                    opacity: button.isSelected || button.hovered ? 1 : 0
                    color: button.isSelected ? SettingsPalette.accentTeal : SettingsPalette.settingsCardFill
                    Behavior on color { enabled: button.isSelected; ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                }
                SettingsSymbol {
                    anchors.centerIn: parent
                    name: button.symbol
                    size: 16
                    color: button.isSelected ? "black" : SettingsPalette.secondaryText
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.title
                color: button.isSelected ? SettingsPalette.accentTeal : SettingsPalette.secondaryText
                font.pixelSize: 10
            }
        }
    }
}
