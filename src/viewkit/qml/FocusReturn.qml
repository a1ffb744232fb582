import QtQuick

// Gives the keyboard focus back, when a dialog or menu closes (however it
// closes), to the control that had it as the popup began to open, so the
// keyboard goes on from there and not from the window's first control.
//     FocusReturn { popup: dialog }
QtObject {
    id: focusReturn
    property QtObject popup
    // The control that had the focus when the popup opened; null while none waits for it.
    property Item opener: null

    readonly property Connections watch: Connections {
        target: focusReturn.popup
        function onAboutToShow() {
            const anchor = focusReturn.popup.parent
            const window = anchor ? anchor.Window.window : null
            focusReturn.opener = window ? window.activeFocusItem : null
        }
        // A closing popup hands the focus to the window's content first; this runs after that.
        function onClosed() {
            const opener = focusReturn.opener
            focusReturn.opener = null
            if (opener)
                opener.forceActiveFocus(Qt.TabFocusReason)
        }
    }
}
