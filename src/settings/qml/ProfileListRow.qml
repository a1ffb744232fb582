import QtQuick
import QtQuick.Layouts
import Dovra

// One profile in the list: teal when selected, card fill while hovered, a check
// mark on the active profile unless it is the selected one.
SettingsButton {
    id: row
    property string name
    property bool isSelected
    property bool isActive

    text: name
    Accessible.name: name + (isActive ? ", active" : "")
    Accessible.checkable: true
    Accessible.checked: isSelected
    Layout.fillWidth: true
    focusRadius: 8
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10

    background: Rectangle {
        radius: 8
        color: row.isSelected ? SettingsPalette.accentTeal
             : row.hovered ? SettingsPalette.settingsCardFill : "transparent"
    }
    contentItem: RowLayout {
        Text {
            objectName: "profileName"
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.isSelected ? "black" : SettingsPalette.primaryText
            font.pixelSize: 13
            font.weight: row.isSelected ? Font.Medium : Font.Normal
        }
        SettingsSymbol {
            objectName: "activeMark"
            visible: row.isActive && !row.isSelected
            name: "checkmark"
            size: 10
            font.bold: true
            color: SettingsPalette.accentTeal
        }
    }
}
