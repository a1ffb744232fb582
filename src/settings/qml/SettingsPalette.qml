pragma Singleton
import QtQuick
import Dovra

// The settings window's colours. accentTeal, primaryText and secondaryText are
// the popover's own.
QtObject {
    readonly property color settingsBackground: Qt.rgba(0.043, 0.051, 0.067, 1)
    readonly property color settingsCardFill: Qt.rgba(0.067, 0.075, 0.094, 1)
    readonly property color settingsBorder: Qt.rgba(0.2, 0.21, 0.23, 1)
    readonly property color accentTeal: PopoverPalette.accentTeal
    readonly property color primaryText: PopoverPalette.primaryText
    readonly property color secondaryText: PopoverPalette.secondaryText
    readonly property color settingsDivider: Qt.rgba(0.25, 0.25, 0.25, 1)
    readonly property color settingsIconTileFill: Qt.rgba(0.22, 0.23, 0.25, 1)

    // The desktop's standard accent hues of a dark appearance.
    readonly property color systemOrange: Qt.rgba(1, 0.62, 0.04, 1)
    readonly property color systemYellow: Qt.rgba(1, 0.84, 0.04, 1)
    readonly property color systemRed: Qt.rgba(1, 0.27, 0.23, 1)
}
