import QtQuick
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Settings

// The hidden debug entry: while the switch is on, a small round button over
// every screen that opens the run log. It can be dragged anywhere inside
// the window and settles at the nearer side when let go. Off, it is not
// there at all and takes no input.
Item {
    id: overlay
    objectName: "debugEntryOverlay"

    // Until the first layout: none, then the top right corner.
    property bool placed: false
    property real buttonX: 0
    property real buttonY: 0
    property bool dragging: false

    Component { id: runLogPage; RunLogPage {} }

    // Placed when first shown, in the window as it is then.
    function place() {
        if (!placed && width > 0 && DebugEntrySwitch.debugEntryVisible) {
            buttonX = width - 40 - 12
            buttonY = 120
            placed = true
        }
    }
    onWidthChanged: place()
    Component.onCompleted: place()
    Connections {
        target: DebugEntrySwitch
        function onDebugEntryVisibleChanged() { overlay.place() }
    }

    Rectangle {
        id: button
        objectName: "debugEntryButton"
        visible: DebugEntrySwitch.debugEntryVisible
        x: overlay.buttonX
        y: overlay.buttonY
        width: 40; height: 40; radius: width / 2
        color: AppTheme.stageSurface
        border.width: 1.5
        border.color: AppTheme.teal
        opacity: overlay.dragging ? 0.9 : 0.55
        Behavior on opacity { NumberAnimation { duration: 150 } }
        // A document: a page outline with two lines.
        Rectangle {
            anchors.centerIn: parent
            width: 14; height: 18; radius: AppRadius.r2
            color: "transparent"
            border.width: 1.5; border.color: AppTheme.teal
            Column {
                anchors.centerIn: parent
                spacing: 3
                Repeater { model: 3; Rectangle { width: 7; height: 1.5; color: AppTheme.teal } }
            }
        }

        MouseArea {
            id: area
            anchors.fill: parent
            property point last
            property bool moved: false
            onPressed: function(mouse) {
                last = mapToItem(overlay, mouse.x, mouse.y)
                moved = false
            }
            onPositionChanged: function(mouse) {
                const now = mapToItem(overlay, mouse.x, mouse.y)
                if (!moved && Math.abs(now.x - last.x) + Math.abs(now.y - last.y) < 4)
                    return
                moved = true
                overlay.dragging = true
                const p = MaintenancePages.clampDrag(overlay.buttonX + now.x - last.x, overlay.buttonY + now.y - last.y,
                                                     overlay.width, overlay.height)
                overlay.buttonX = p.x
                overlay.buttonY = p.y
                last = now
            }
            onReleased: {
                if (!moved)
                    return
                const p = MaintenancePages.snapToSide(overlay.buttonX, overlay.buttonY, overlay.width)
                overlay.buttonX = p.x
                overlay.dragging = false
            }
            onClicked: if (!moved) DetailPane.pushRoute(overlay, runLogPage)
        }
    }
}
