import QtQuick
import QtQuick.Layouts
import Dovra

// One display: name with the PRIMARY badge, model, control path and Rename.
Item {
    id: row
    property string name
    property string modelName
    property bool isPrimary
    property string badge
    signal rename()

    Layout.fillWidth: true
    implicitHeight: layout.implicitHeight + 32

    RowLayout {
        id: layout
        x: 16
        y: 16
        width: row.width - 32
        spacing: 12

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 8
            color: SettingsPalette.settingsBorder
            SettingsSymbol {
                anchors.centerIn: parent
                name: "display"
                size: 15
                color: SettingsPalette.secondaryText
            }
        }

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                // The name takes what the badge leaves and no more, so the badge follows it.
                // Layouts hand out whole points: a fractional natural width rounded down
                // would elide a name that fits.
                Text {
                    objectName: "displayName"
                    text: row.name
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    color: SettingsPalette.primaryText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                }
                Rectangle {
                    objectName: "primaryBadge"
                    visible: row.isPrimary
                    implicitWidth: primaryText.implicitWidth + 12
                    implicitHeight: primaryText.implicitHeight + 4
                    radius: 3
                    color: Qt.rgba(SettingsPalette.accentTeal.r, SettingsPalette.accentTeal.g, SettingsPalette.accentTeal.b, 0.2)
                    Text {
                        id: primaryText
                        anchors.centerIn: parent
                        text: "PRIMARY"
                        color: SettingsPalette.accentTeal
                        font.pixelSize: 8
                        font.bold: true
                    }
                }
            }
            Text {
                text: row.modelName
                textFormat: Text.PlainText
                maximumLineCount: 1
                color: SettingsPalette.secondaryText
                font.pixelSize: 11
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        Rectangle {
            implicitWidth: badgeText.implicitWidth + 20
            implicitHeight: badgeText.implicitHeight + 10
            radius: 6
            color: Qt.rgba(SettingsPalette.accentTeal.r, SettingsPalette.accentTeal.g, SettingsPalette.accentTeal.b, 0.15)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: row.badge
                color: SettingsPalette.accentTeal
                font.pixelSize: 9
                font.bold: true
            }
        }

        SettingsButton {
            objectName: "renameDisplayButton"
            text: "Rename"
            Accessible.name: "Rename " + row.name
            onClicked: row.rename()
            contentItem: Text {
                text: "Rename"
                color: SettingsPalette.secondaryText
                font.pixelSize: 11
            }
        }
    }
}
