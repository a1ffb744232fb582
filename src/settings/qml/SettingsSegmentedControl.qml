import QtQuick
import QtQuick.Layouts
import Dovra

// Segments side by side; the chosen one is filled. Left and Right move the choice.
FocusScope {
    id: control
    property var segments: []
    property int currentIndex: 0
    signal activated(int index)

    Layout.fillWidth: true
    implicitHeight: 26
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList

    Keys.onLeftPressed: if (currentIndex > 0) activated(currentIndex - 1)
    Keys.onRightPressed: if (currentIndex < segments.length - 1) activated(currentIndex + 1)

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: SettingsPalette.settingsBorder

        Row {
            anchors.fill: parent
            anchors.margins: 2
            Repeater {
                model: control.segments
                Rectangle {
                    required property string modelData
                    required property int index
                    width: (control.width - 4) / control.segments.length
                    height: parent.height
                    radius: 5
                    color: index === control.currentIndex ? SettingsPalette.settingsIconTileFill : "transparent"
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData
                    Accessible.selected: index === control.currentIndex
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        color: index === control.currentIndex ? SettingsPalette.primaryText : SettingsPalette.secondaryText
                        font.pixelSize: 12
                        font.weight: index === control.currentIndex ? Font.Medium : Font.Normal
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { control.forceActiveFocus(); control.activated(index) }
                    }
                }
            }
        }
    }

    FocusRing {
        focused: control.activeFocus
        cornerRadius: 6
    }
}
