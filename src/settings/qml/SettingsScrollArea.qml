import QtQuick
import QtQuick.Controls.Basic

// A vertical scroll area that keeps the keyboard focus in view: when focus
// moves to an item inside it, the area scrolls just far enough to show it.
// reveal() does the same for any item inside it.
Flickable {
    id: area
    // Space kept between a revealed item and the area's edge, so focus rings show.
    property real revealMargin: 8

    clip: true
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: area.contentHeight > area.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    // Scrolls the least distance that shows `item` whole (or its top, when it
    // is taller than the area). Items outside the area are left alone.
    function reveal(item) {
        if (!item || !d.contains(item)) return
        const top = item.mapToItem(contentItem, 0, 0).y - revealMargin
        const bottom = top + item.height + 2 * revealMargin
        // contentHeight may not have caught up with an item that just appeared.
        const maxY = Math.max(0, Math.max(contentHeight, bottom) - height)
        let y = contentY
        if (bottom > y + height) y = bottom - height
        if (top < y) y = top
        contentY = Math.max(0, Math.min(y, maxY))
    }

    Connections {
        target: area.Window.window
        function onActiveFocusItemChanged() {
            // Once the focus change has settled (a Loader or FocusScope may pass it on).
            Qt.callLater(area.revealFocus)
        }
    }
    function revealFocus() {
        const window = area.Window.window
        if (window && window.activeFocusItem) reveal(window.activeFocusItem)
    }

    QtObject {
        id: d
        function contains(item) {
            for (let p = item.parent; p; p = p.parent)
                if (p === area.contentItem) return true
            return false
        }
    }
}
