import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dovra

// The night-shift schedule: mode, custom hours, transition duration, display mode.
ColumnLayout {
    id: view
    objectName: "nightShiftSettingsView"
    spacing: 12

    property NightShiftSettingsModel model: NightShiftSettingsModel {}

    SettingsCard {
        icon: "clock"
        title: "Schedule"
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: "Mode"
                    color: SettingsPalette.secondaryText
                    font.pixelSize: 12
                }
                Item { Layout.fillWidth: true }
                SettingsButton {
                    id: modeButton
                    objectName: "modeMenuButton"
                    text: view.model.modeTitle
                    Accessible.name: "Mode: " + view.model.modeTitle
                    Accessible.role: Accessible.ButtonMenu
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    onClicked: modeMenu.popup(modeButton, 0, modeButton.height + 2)
                    background: Rectangle { radius: 6; color: SettingsPalette.settingsBorder }
                    contentItem: Row {
                        spacing: 6
                        Text {
                            text: view.model.modeTitle
                            color: SettingsPalette.primaryText
                            font.pixelSize: 12
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        SettingsSymbol {
                            name: "chevron.down"
                            size: 10
                            color: SettingsPalette.secondaryText
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Menu {
                        id: modeMenu
                        objectName: "modeMenu"
                        width: 180
                        padding: 4
                        background: Rectangle {
                            radius: 6
                            color: SettingsPalette.settingsCardFill
                            border.color: SettingsPalette.settingsDivider
                        }
                        Repeater {
                            model: view.model.modeTitles
                            MenuItem {
                                id: item
                                required property string modelData
                                required property int index
                                objectName: "modeItem_" + index
                                text: modelData
                                checkable: true
                                checked: index === view.model.modeIndex
                                implicitHeight: 26
                                onTriggered: view.model.chooseMode(index)
                                contentItem: Text {
                                    leftPadding: 18
                                    text: item.text
                                    color: SettingsPalette.primaryText
                                    font.pixelSize: 12
                                    verticalAlignment: Text.AlignVCenter
                                }
                                indicator: SettingsSymbol {
                                    x: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: item.checked
                                    name: "checkmark"
                                    size: 12
                                    color: SettingsPalette.accentTeal
                                }
                                background: Rectangle {
                                    radius: 4
                                    color: item.highlighted ? Qt.rgba(SettingsPalette.accentTeal.r, SettingsPalette.accentTeal.g, SettingsPalette.accentTeal.b, 0.3) : "transparent"
                                }
                            }
                        }
                    }
                    FocusReturn { popup: modeMenu }
                }
            }
            RowLayout {
                objectName: "hoursRow"
                visible: view.model.isCustom
                Layout.fillWidth: true
                spacing: 16
                ColumnLayout {
                    spacing: 4
                    Text { text: "Start"; color: SettingsPalette.secondaryText; font.pixelSize: 10 }
                    SettingsHourPicker {
                        objectName: "startHourPicker"
                        hour: view.model.startHour
                        Accessible.name: "Start"
                        onHourChosen: h => view.model.chooseStartHour(h)
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Text { text: "End"; color: SettingsPalette.secondaryText; font.pixelSize: 10 }
                    SettingsHourPicker {
                        objectName: "endHourPicker"
                        hour: view.model.endHour
                        Accessible.name: "End"
                        onHourChosen: h => view.model.chooseEndHour(h)
                    }
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    SettingsCard {
        icon: "sparkles"
        iconColor: SettingsPalette.systemOrange
        title: "Transition"
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text {
                text: "Transition duration:"
                color: SettingsPalette.secondaryText
                font.pixelSize: 12
            }
            Item {
                id: slider
                objectName: "durationSlider"
                Layout.fillWidth: true
                implicitHeight: 20
                activeFocusOnTab: true
                Accessible.role: Accessible.Slider
                Accessible.name: "Transition duration"
                Accessible.description: view.model.transitionDuration + " min"
                readonly property real minutes: view.model.transitionDuration
                Keys.onLeftPressed: { view.model.dragDuration(SettingsFormat.transitionFraction(minutes - 1) * width + 0.5, width); view.model.endDurationDrag() }
                Keys.onRightPressed: { view.model.dragDuration(SettingsFormat.transitionFraction(minutes + 1) * width + 0.5, width); view.model.endDurationDrag() }

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 6
                    radius: 3
                    color: SettingsPalette.settingsBorder
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: SettingsFormat.transitionFillWidth(slider.minutes, slider.width)
                    height: 6
                    radius: 3
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: SettingsPalette.systemOrange }
                        GradientStop { position: 1; color: SettingsPalette.systemYellow }
                    }
                }
                SettingsSliderKnob {
                    fraction: SettingsFormat.transitionFraction(slider.minutes)
                }
                FocusRing {
                    focused: slider.activeFocus
                    cornerRadius: 10
                }
                SettingsSliderInput {
                    objectName: "durationSliderInput"
                    onMoved: (position, trackWidth) => view.model.dragDuration(position, trackWidth)
                    onFinished: view.model.endDurationDrag()
                }
            }
            Text {
                objectName: "durationText"
                Layout.preferredWidth: 50
                horizontalAlignment: Text.AlignRight
                text: view.model.transitionDuration + " min"
                color: SettingsPalette.primaryText
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }

    SettingsCard {
        icon: "display"
        title: "Display Mode"
        SettingsSwitchRow {
            objectName: "applyToAllRow"
            title: "Apply to all displays"
            subtitle: "When disabled, each display can have its own color temperature."
            titleSpacing: 4
            checked: view.model.applyToAllDisplays
            onToggled: value => view.model.applyToAllDisplays = value
        }
    }
}
