import QtQuick
import QtQuick.Layouts
import Dovra

// The six global shortcuts with their keys, their availability and the reset.
ColumnLayout {
    id: view
    objectName: "shortcutsSettingsView"
    spacing: 12

    property ShortcutsSettingsModel model: ShortcutsSettingsModel {}

    SettingsCard {
        icon: "command"
        title: "Global Shortcuts"
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: view.model.rows
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.title + ": " + (modelData.keys !== "" ? modelData.keys : "Not set")
                    Text {
                        text: modelData.title
                        color: SettingsPalette.primaryText
                        font.pixelSize: 12
                    }
                    Item { Layout.fillWidth: true }
                    Rectangle {
                        objectName: "keyChip"
                        visible: modelData.keys !== ""
                        implicitWidth: chipText.implicitWidth + 16
                        implicitHeight: chipText.implicitHeight + 8
                        radius: 4
                        color: SettingsPalette.settingsBorder
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: modelData.keys
                            color: SettingsPalette.primaryText
                            font.pixelSize: 10
                            font.weight: Font.Medium
                        }
                    }
                    Text {
                        objectName: "notSetText"
                        visible: modelData.keys === ""
                        text: "Not set"
                        color: SettingsPalette.secondaryText
                        font.pixelSize: 10
                    }
                }
            }
        }
    }

    // How the shortcuts are taken on X11, which ones another program holds, and
    // the way to the desktop's own shortcut settings.
    SettingsCard {
        icon: "hand.raised"
        title: "Availability"
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                text: "Dovra takes these shortcuts from the X server for the whole session, so they work in every application. A shortcut that another program already holds cannot be registered."
                color: SettingsPalette.secondaryText
                font.pixelSize: 11
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "unregisteredShortcuts"
                visible: view.model.unregisteredTitles.length > 0
                text: "Could not be registered: " + view.model.unregisteredTitles.join(", ")
                      + ". Free them in the program that holds them, then choose Reset to Defaults."
                color: SettingsPalette.systemOrange
                font.pixelSize: 11
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }
            SettingsButton {
                objectName: "openKeyboardSettingsButton"
                visible: view.model.canOpenKeyboardSettings
                text: "Open Keyboard Shortcut Settings"
                focusRadius: 4
                onClicked: view.model.openKeyboardSettings()
                contentItem: Text {
                    text: "Open Keyboard Shortcut Settings"
                    color: SettingsPalette.accentTeal
                    font.pixelSize: 11
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        SettingsButton {
            objectName: "resetShortcutsButton"
            text: "Reset to Defaults"
            leftPadding: 14
            rightPadding: 14
            topPadding: 8
            bottomPadding: 8
            onClicked: view.model.resetToDefaults()
            background: Rectangle { radius: 6; color: SettingsPalette.settingsCardFill }
            contentItem: Text {
                text: "Reset to Defaults"
                color: SettingsPalette.primaryText
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
        Item { Layout.fillWidth: true }
    }
}
