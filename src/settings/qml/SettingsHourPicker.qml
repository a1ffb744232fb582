import QtQuick
import QtQuick.Controls.Basic
import Dovra

// A pop-up menu of the hours 00:00 to 23:00, 90 pt wide.
ComboBox {
    id: picker
    property int hour
    signal hourChosen(int hour)

    implicitWidth: 90
    implicitHeight: 26
    model: 24
    currentIndex: hour
    displayText: SettingsFormat.hourLabel(currentIndex)
    onActivated: index => hourChosen(index)
    font.pixelSize: 12

    delegate: ItemDelegate {
        required property int index
        width: picker.width
        height: 24
        highlighted: picker.highlightedIndex === index
        contentItem: Text {
            text: SettingsFormat.hourLabel(index)
            color: SettingsPalette.primaryText
            font.pixelSize: 12
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: highlighted ? SettingsPalette.accentTeal : "transparent"
            opacity: highlighted ? 0.35 : 1
        }
    }
    contentItem: Text {
        leftPadding: 8
        text: picker.displayText
        color: SettingsPalette.primaryText
        font.pixelSize: 12
        verticalAlignment: Text.AlignVCenter
    }
    indicator: SettingsSymbol {
        x: picker.width - width - 6
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.down"
        size: 12
        color: SettingsPalette.secondaryText
    }
    background: Rectangle {
        radius: 6
        color: SettingsPalette.settingsBorder

        FocusRing {
            focused: picker.activeFocus
            cornerRadius: 6
        }
    }
    popup: Popup {
        y: picker.height + 2
        width: picker.width
        height: Math.min(contentItem.implicitHeight, 24 * 8)
        padding: 0
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: picker.popup.visible ? picker.delegateModel : null
            currentIndex: picker.highlightedIndex
        }
        background: Rectangle {
            radius: 6
            color: SettingsPalette.settingsCardFill
            border.color: SettingsPalette.settingsDivider
        }
    }
}
