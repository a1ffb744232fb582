import QtQuick
import QtQuick.Window
import Dovra

// The one settings window: a normal top-level window of fixed size.
Window {
    id: window
    title: "Dovra Settings"
    width: 560
    height: 480
    minimumWidth: 560
    maximumWidth: 560
    minimumHeight: 480
    maximumHeight: 480
    color: SettingsPalette.settingsBackground
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowCloseButtonHint | Qt.WindowMinimizeButtonHint

    property alias view: content

    SettingsView {
        id: content
        anchors.fill: parent
    }
}
