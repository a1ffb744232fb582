import QtQuick
import QtQuick.Layouts
import Dovra

// The six tab buttons side by side at the leading edge.
RowLayout {
    id: bar
    property var tabs: []
    property int selectedTab: 0
    signal tabChosen(int tab)

    spacing: 0
    Accessible.role: Accessible.PageTabList

    Repeater {
        model: bar.tabs
        SettingsTabButton {
            required property var modelData
            required property int index
            objectName: "tabButton_" + index
            title: modelData.title
            symbol: modelData.icon
            isSelected: bar.selectedTab === index
            onClicked: bar.tabChosen(index)
        }
    }
    Item { Layout.fillWidth: true }
}
