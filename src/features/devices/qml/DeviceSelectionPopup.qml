import QtQuick
import QtQuick.Templates as T
import Quorvane.Devices

// The layer the picker lives in: a transparent modal backdrop over the
// window (a press outside the card closes it and reaches nothing below),
// the card where DevicePages placed it, and a close of its own once the
// call it was opened for is no longer active or connecting.
T.Popup {
    id: popup

    property AvDeviceController controller
    property QtObject callState: null
    property real panelLeft: 12
    // From the card's bottom edge to the window's bottom.
    property real panelBottomGap: 12

    x: panelLeft
    y: (parent ? parent.height : 0) - panelBottomGap - height
    width: card.implicitWidth
    height: card.implicitHeight
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    background: null
    T.Overlay.modal: Item {}

    readonly property DeviceSelectionPanel contentBody: DeviceSelectionPanel { id: card; controller: popup.controller }
    contentItem: popup.contentBody

    Connections {
        target: popup.callState
        ignoreUnknownSignals: true
        function onStateChanged() {
            if (!DevicePages.keepsPickerOpen(popup.callState))
                popup.close()
        }
    }

    // The picker holds the keys while it is open, so that Escape closes it
    // rather than reaching the call or meeting page below.
    onOpened: popup.forceActiveFocus()
    onClosed: popup.destroy()
}
