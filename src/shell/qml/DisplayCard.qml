import QtQuick
import Dovra

// One display: a green dot, its name and the badge of its control path, then
// the brightness slider with its readout. The slider moves the card live while
// dragged and sends the level when the drag ends.
Column {
    id: root

    // The Display value shown, as the popover's list gave it.
    property var display
    readonly property alias cardModel: card

    DisplayCardModel {
        id: card
        display: root.display
        trackWidth: slider.width
    }

    spacing: 14
    topPadding: 4
    bottomPadding: 4

    // Name row.
    Item {
        width: root.width
        height: Math.max(nameText.implicitHeight, badge.height)

        Rectangle {
            id: dot
            width: 8
            height: 8
            radius: 4
            antialiasing: true
            anchors.verticalCenter: parent.verticalCenter
            color: PopoverPalette.statusGreen
        }
        Text {
            id: nameText
            objectName: "displayName"
            x: dot.width + 8
            width: Math.min(implicitWidth, badge.x - 8 - x)
            anchors.verticalCenter: parent.verticalCenter
            text: card.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: PopoverPalette.primaryText
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        Rectangle {
            id: badge
            objectName: "badge"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 6
            radius: 4
            antialiasing: true
            color: Qt.rgba(PopoverPalette.accentTeal.r, PopoverPalette.accentTeal.g, PopoverPalette.accentTeal.b, 0.15)
            border.width: 1
            border.color: Qt.rgba(PopoverPalette.accentTeal.r, PopoverPalette.accentTeal.g, PopoverPalette.accentTeal.b, 0.5)

            Text {
                id: badgeText
                anchors.centerIn: parent
                text: card.badge
                textFormat: Text.PlainText
                color: PopoverPalette.accentTeal
                font.pixelSize: 9
                font.bold: true
            }
        }
    }

    // Level row.
    Item {
        width: root.width
        height: 20

        Text {
            id: sun
            anchors.verticalCenter: parent.verticalCenter
            font.family: Symbols.fontFamily
            font.pixelSize: 12
            text: Symbols.glyph("sun.min.fill")
            color: PopoverPalette.secondaryText
        }

        Item {
            id: slider
            objectName: "brightnessSlider"
            x: sun.width + 12
            width: readout.x - 12 - x
            height: 20

            activeFocusOnTab: true
            Accessible.role: Accessible.Slider
            Accessible.name: "Brightness of " + card.name
            Accessible.description: card.readout
            Keys.onLeftPressed: card.step(-1)
            Keys.onDownPressed: card.step(-1)
            Keys.onRightPressed: card.step(1)
            Keys.onUpPressed: card.step(1)

            Rectangle {
                objectName: "track"
                width: slider.width
                height: 6
                radius: 3
                antialiasing: true
                anchors.verticalCenter: parent.verticalCenter
                color: PopoverPalette.trackBackground
            }
            Rectangle {
                objectName: "fill"
                width: card.fillWidth
                height: 6
                radius: 3
                antialiasing: true
                anchors.verticalCenter: parent.verticalCenter
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: PopoverPalette.accentTealDark }
                    GradientStop { position: 1; color: PopoverPalette.accentTeal }
                }
            }
            SoftShadow {
                x: knob.x
                y: knob.y
                diameter: 14
                blur: 2
                shadowOpacity: 0.3
            }
            Rectangle {
                id: knob
                objectName: "knob"
                x: card.knobX
                width: 14
                height: 14
                radius: 7
                antialiasing: true
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
            }
            FocusRing {
                focused: slider.activeFocus
                cornerRadius: 10
            }
            // The whole strip takes the pointer; a click is a drag of length 0.
            SliderDragArea {
                onMoved: (x) => card.dragTo(x)
                onEnded: card.endDrag()
            }
        }

        Text {
            id: readout
            objectName: "readout"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            horizontalAlignment: Text.AlignRight
            text: card.readout
            color: PopoverPalette.primaryText
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
}
