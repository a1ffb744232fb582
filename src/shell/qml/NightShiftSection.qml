import QtQuick
import QtQuick.Layouts
import Dovra

// The night-shift card: the switch, the temperature slider (6500 K at the left,
// 2700 K at the right; dimmed and still while night shift is off), its
// captions, the schedule's mode and the kelvin readout.
Rectangle {
    id: root

    readonly property alias model: nightShift

    NightShiftModel {
        id: nightShift
        trackWidth: slider.width
    }

    implicitHeight: content.implicitHeight + 32
    radius: 12
    antialiasing: true
    color: PopoverPalette.cardBackground

    Column {
        id: content
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        // Header row.
        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, toggle.height)

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Symbols.fontFamily
                    font.pixelSize: 13
                    text: Symbols.glyph("moon.fill")
                    color: PopoverPalette.secondaryText
                }
                Text {
                    id: title
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Night Shift"
                    color: PopoverPalette.primaryText
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
            PopoverTealToggleStyle {
                id: toggle
                objectName: "nightShiftSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                isOn: nightShift.isEnabled
                Accessible.name: "Night Shift"
                onWritten: (value) => nightShift.requestEnabled(value)
            }
        }

        // Temperature slider.
        Item {
            id: slider
            objectName: "temperatureSlider"
            width: parent.width
            height: 24

            activeFocusOnTab: true
            Accessible.role: Accessible.Slider
            Accessible.name: "Colour temperature"
            Accessible.description: nightShift.readout
            Keys.onLeftPressed: nightShift.step(-1)
            Keys.onDownPressed: nightShift.step(-1)
            Keys.onRightPressed: nightShift.step(1)
            Keys.onUpPressed: nightShift.step(1)

            Rectangle {
                objectName: "temperatureTrack"
                width: slider.width
                height: 8
                radius: 4
                antialiasing: true
                anchors.verticalCenter: parent.verticalCenter
                opacity: nightShift.trackOpacity
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: PopoverPalette.accentTeal }
                    GradientStop { position: 1; color: PopoverPalette.accentOrange }
                }
            }
            SoftShadow {
                x: knob.x
                y: knob.y
                diameter: 18
                blur: 2
                shadowOpacity: 0.3
            }
            // The 2-pt white outline straddles the knob's edge, so the knob
            // reads as a 20-pt white disc centred on the 18-pt circle.
            Rectangle {
                anchors.centerIn: knob
                width: 20
                height: 20
                radius: 10
                antialiasing: true
                color: "white"
            }
            Rectangle {
                id: knob
                objectName: "temperatureKnob"
                x: nightShift.knobX
                width: 18
                height: 18
                radius: 9
                antialiasing: true
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
            }
            FocusRing {
                focused: slider.activeFocus
                cornerRadius: 12
            }
            // The whole strip takes the pointer; a click is a drag of length 0.
            SliderDragArea {
                onMoved: (x) => nightShift.dragTo(x)
                onEnded: nightShift.endDrag()
            }
        }

        // Captions under the slider.
        RowLayout {
            width: parent.width
            spacing: 0
            Text { text: "Warm"; color: PopoverPalette.secondaryText; font.pixelSize: 10 }
            Item { Layout.fillWidth: true }
            Text { text: "Warmer"; color: PopoverPalette.secondaryText; font.pixelSize: 10 }
            Item { Layout.fillWidth: true }
            Text { text: "Candlelight"; color: PopoverPalette.secondaryText; font.pixelSize: 10 }
        }

        // Readout row.
        Item {
            width: parent.width
            height: Math.max(mode.implicitHeight, kelvin.implicitHeight)

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Symbols.fontFamily
                    font.pixelSize: 10
                    text: Symbols.glyph("gearshape.fill")
                    color: PopoverPalette.secondaryText
                }
                Text {
                    id: mode
                    objectName: "scheduleMode"
                    anchors.verticalCenter: parent.verticalCenter
                    text: nightShift.modeTitle
                    color: PopoverPalette.secondaryText
                    font.pixelSize: 11
                }
            }
            Text {
                id: kelvin
                objectName: "kelvinReadout"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: nightShift.readout
                color: PopoverPalette.primaryText
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
