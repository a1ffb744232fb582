import QtQuick
import QtQuick.Layouts
import Dovra

// One trigger of the selected profile with its remove button.
RowLayout {
    id: row
    property string description
    signal remove()

    Layout.fillWidth: true
    Layout.topMargin: 10
    Layout.bottomMargin: 10
    spacing: 10

    SettingsSymbol {
        name: "clock"
        size: 12
        color: SettingsPalette.secondaryText
    }
    Text {
        objectName: "triggerDescription"
        text: row.description
        color: SettingsPalette.primaryText
        font.pixelSize: 12
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    SettingsButton {
        text: "Remove trigger"
        Accessible.name: "Remove trigger " + row.description
        onClicked: row.remove()
        focusRadius: 4
        contentItem: SettingsSymbol {
            name: "xmark"
            size: 10
            color: SettingsPalette.secondaryText
        }
    }
}
