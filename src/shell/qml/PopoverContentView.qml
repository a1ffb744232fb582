import QtQuick

// The popover's content.
Item {
    implicitWidth: 320
    implicitHeight: 420
}
