import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dovra

// The settings window's content: the tab bar, a divider and the selected tab's
// view, built anew on every selection, in a vertical scroll area. 560 x 480.
Rectangle {
    id: root
    objectName: "settingsView"

    // general, displays, nightShift, profiles, shortcuts, advanced
    readonly property var tabs: [
        { title: "General", icon: "gearshape.fill" },
        { title: "Displays", icon: "display" },
        { title: "Night Shift", icon: "moon.fill" },
        { title: "Profiles", icon: "square.on.square" },
        { title: "Shortcuts", icon: "keyboard" },
        { title: "Advanced", icon: "wrench.and.screwdriver" }
    ]
    property int selectedTab: 0
    readonly property Item currentTabView: tabLoader.item

    implicitWidth: 560
    implicitHeight: 480
    width: 560
    height: 480
    color: SettingsPalette.settingsBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsTabBar {
            objectName: "settingsTabBar"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            tabs: root.tabs
            selectedTab: root.selectedTab
            onTabChosen: tab => root.selectedTab = tab
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: SettingsPalette.settingsDivider
        }

        SettingsScrollArea {
            id: scroller
            objectName: "settingsScrollArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: tabLoader.implicitHeight + 36

            Loader {
                id: tabLoader
                x: 20
                y: 16
                width: scroller.width - 40
                focus: true
                // A new view each time the selection changes.
                sourceComponent: [general, displays, nightShift, profiles, shortcuts, advanced][root.selectedTab]
                opacity: 0
                onLoaded: { opacity = 0; fadeIn.restart(); scroller.contentY = 0 }
                NumberAnimation on opacity {
                    id: fadeIn
                    running: false
                    to: 1
                    duration: 150
                    easing.type: Easing.InOutQuad
                }
            }
            // A tab asks for an item of its own to be shown (a result that appeared below the edge).
            Connections {
                target: tabLoader.item
                ignoreUnknownSignals: true
                function onRevealRequested(item) { scroller.reveal(item) }
            }
        }
    }

    Component { id: general; GeneralSettingsView {} }
    Component { id: displays; DisplaysSettingsView {} }
    Component { id: nightShift; NightShiftSettingsView {} }
    Component { id: profiles; ProfilesSettingsView {} }
    Component { id: shortcuts; ShortcutsSettingsView {} }
    Component { id: advanced; AdvancedSettingsView {} }
}
