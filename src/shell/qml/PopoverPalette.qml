pragma Singleton
import QtQuick

// The popover's colours; the settings window takes accentTeal, primaryText and
// secondaryText from here.
QtObject {
    readonly property color popoverBackground: Qt.rgba(0.11, 0.12, 0.14, 1)
    readonly property color cardBackground: Qt.rgba(0.15, 0.16, 0.18, 1)
    readonly property color accentTeal: Qt.rgba(0, 0.78, 0.73, 1)
    readonly property color accentTealDark: Qt.rgba(0, 0.55, 0.52, 1)
    readonly property color accentOrange: Qt.rgba(1, 0.6, 0.2, 1)
    readonly property color statusGreen: Qt.rgba(0.2, 0.8, 0.4, 1)
    readonly property color primaryText: "white"
    readonly property color secondaryText: Qt.rgba(0.55, 0.55, 0.55, 1)
    readonly property color trackBackground: Qt.rgba(0.25, 0.25, 0.25, 1)
}
