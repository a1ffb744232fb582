import QtQuick
import QtQuick.Layouts
import Dovra

// The connected displays with their names, main-display mark and control path;
// rename and refresh.
ColumnLayout {
    id: view
    objectName: "displaysSettingsView"
    spacing: 12

    property DisplaysSettingsModel model: DisplaysSettingsModel {
        onEditingDisplayIdChanged: if (editingDisplayId !== "") renameDialog.open()
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 10
        Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            radius: 8
            color: SettingsPalette.settingsIconTileFill
            SettingsSymbol {
                anchors.centerIn: parent
                name: "display.2"
                size: 13
                color: SettingsPalette.accentTeal
            }
        }
        Text {
            text: "Connected Displays"
            color: SettingsPalette.primaryText
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "displayCount"
            text: view.model.countText
            color: SettingsPalette.secondaryText
            font.pixelSize: 12
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: listColumn.implicitHeight
        radius: 12
        color: SettingsPalette.settingsCardFill
        border.color: SettingsPalette.settingsDivider
        border.width: 1

        ColumnLayout {
            id: listColumn
            width: parent.width
            spacing: 0

            RowLayout {
                visible: view.model.displays.length === 0
                Layout.fillWidth: true
                Layout.margins: 16
                SettingsSymbol {
                    name: "display.trianglebadge.exclamationmark"
                    size: 14
                    color: SettingsPalette.secondaryText
                }
                Text {
                    text: "No displays connected"
                    color: SettingsPalette.secondaryText
                    font.pixelSize: 12
                }
                Item { Layout.fillWidth: true }
            }

            Repeater {
                model: view.model.displays
                ColumnLayout {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    DisplayListRow {
                        name: modelData.name
                        modelName: modelData.modelName
                        isPrimary: modelData.isPrimary
                        badge: modelData.badge
                        onRename: view.model.beginRename(modelData.id)
                    }
                    Rectangle {
                        visible: index < view.model.displays.length - 1
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: SettingsPalette.settingsDivider
                    }
                }
            }
        }
    }

    SettingsButton {
        id: refreshButton
        objectName: "refreshDisplaysButton"
        Layout.fillWidth: true
        text: "Refresh Displays"
        focusRadius: 10
        topPadding: 12
        bottomPadding: 12
        onClicked: view.model.refreshDisplays()
        background: Rectangle {
            radius: 10
            color: "transparent"
            border.color: SettingsPalette.settingsDivider
            border.width: 1
        }
        contentItem: Item {
            implicitHeight: refreshRow.implicitHeight
            Row {
                id: refreshRow
                anchors.centerIn: parent
                spacing: 8
                SettingsSymbol {
                    name: "arrow.clockwise"
                    size: 11
                    color: SettingsPalette.secondaryText
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Refresh Displays"
                    color: SettingsPalette.secondaryText
                    font.pixelSize: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    RenameDisplayDialog {
        id: renameDialog
        objectName: "renameDisplayDialog"
        model: view.model
    }
}
