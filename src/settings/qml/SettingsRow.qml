import QtQuick
import Dovra

// A boxed row: icon tile and content on the card fill with an outline.
Rectangle {
    id: box
    property alias icon: inner.icon
    property alias iconColor: inner.iconColor
    default property alias content: inner.content

    implicitWidth: inner.implicitWidth
    implicitHeight: inner.implicitHeight
    radius: 12
    color: SettingsPalette.settingsCardFill
    border.color: SettingsPalette.settingsDivider
    border.width: 1

    SettingsRowContent {
        id: inner
        anchors.fill: parent
    }
}
