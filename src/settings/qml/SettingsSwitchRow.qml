import QtQuick
import QtQuick.Layouts
import Dovra

// Title and subtitle on the left, a teal switch at the trailing edge.
RowLayout {
    id: row
    property string title
    property string subtitle
    property real titleSpacing: 3
    property bool checked
    // False leaves only the texts, for a setting that has no effect here.
    property bool showsSwitch: true
    signal toggled(bool value)

    Layout.fillWidth: true

    ColumnLayout {
        spacing: row.titleSpacing
        Layout.fillWidth: true
        Text {
            text: row.title
            color: SettingsPalette.primaryText
            font.pixelSize: 13
            font.weight: Font.Medium
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        Text {
            text: row.subtitle
            color: SettingsPalette.secondaryText
            font.pixelSize: 11
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
        }
    }

    TealToggleStyle {
        objectName: "rowSwitch"
        visible: row.showsSwitch
        checked: row.checked
        Accessible.name: row.title
        onToggled: row.toggled(checked)
    }
}
