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

    // The rows, one per display id: a refresh (after a rename, a monitor
    // plugged in) updates and moves them rather than making new ones, so a
    // focused Rename button keeps the focus, also when its display moves.
    ListModel { id: rows }
    Connections {
        target: view.model
        function onDisplaysChanged() { view.updateRows() }
    }
    onModelChanged: updateRows()
    Component.onCompleted: updateRows()

    function updateRows() {
        const displays = view.model ? view.model.displays : []
        const ids = displays.map(d => d.id)
        for (let i = rows.count - 1; i >= 0; --i) {
            if (!ids.includes(rows.get(i).displayId))
                rows.remove(i)
        }
        for (let i = 0; i < displays.length; ++i) {
            const d = displays[i]
            const row = { displayId: d.id, name: d.name, modelName: d.modelName,
                          isPrimary: d.isPrimary, badge: d.badge }
            let at = i
            while (at < rows.count && rows.get(at).displayId !== d.id)
                ++at
            if (at === rows.count) {
                rows.insert(i, row)
                continue
            }
            if (at !== i)
                rows.move(at, i, 1)
            rows.set(i, row)
        }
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
                visible: rows.count === 0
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
                model: rows
                ColumnLayout {
                    id: entry
                    required property string displayId
                    required property string name
                    required property string modelName
                    required property bool isPrimary
                    required property string badge
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    DisplayListRow {
                        objectName: "displayListRow"
                        name: entry.name
                        modelName: entry.modelName
                        isPrimary: entry.isPrimary
                        badge: entry.badge
                        onRename: view.model.beginRename(entry.displayId)
                    }
                    Rectangle {
                        visible: index < rows.count - 1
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
    FocusReturn { popup: renameDialog }
}
