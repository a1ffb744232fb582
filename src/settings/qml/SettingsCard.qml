import QtQuick
import QtQuick.Layouts
import Dovra

// A titled card: icon tile and title over the content, on the card fill with an outline.
Rectangle {
    id: card
    property string icon
    property color iconColor: SettingsPalette.accentTeal
    property string title
    default property alias content: contentColumn.data

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: SettingsPalette.settingsCardFill
    border.color: SettingsPalette.settingsDivider
    border.width: 1

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 14

        RowLayout {
            spacing: 12
            SettingsIconTile {
                icon: card.icon
                iconColor: card.iconColor
                tileSize: 36
                glyphSize: 15
            }
            Text {
                text: card.title
                color: SettingsPalette.primaryText
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }

        ColumnLayout {
            id: contentColumn
            Layout.fillWidth: true
            spacing: 0
        }
    }
}
