import QtQuick
import QtQuick.Layouts
import Dovra

// Icon tile and content with 14 pt padding, without a box: several share one box.
Item {
    id: row
    property string icon
    property color iconColor: SettingsPalette.accentTeal
    default property alias content: contentRow.data

    Layout.fillWidth: true
    implicitWidth: layout.implicitWidth + 28
    implicitHeight: layout.implicitHeight + 28

    RowLayout {
        id: layout
        x: 14
        y: 14
        width: row.width - 28
        spacing: 14
        SettingsIconTile {
            icon: row.icon
            iconColor: row.iconColor
            tileSize: 40
            glyphSize: 16
        }
        RowLayout {
            id: contentRow
            Layout.fillWidth: true
            spacing: 0
        }
    }
}
