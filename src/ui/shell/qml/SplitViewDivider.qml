import QtQuick
import Quorvane.Kit

// The 6 px strip between the list and detail panes: a thin line that
// thickens into the selection colour while hovered or dragged.
Item {
    id: divider
    property color lineColor: AppTheme.border
    property bool dragging: false
    readonly property bool highlighted: hover.containsMouse || dragging
    signal dragStarted()
    signal dragUpdated(real dx)
    signal dragEnded()

    width: 6

    Rectangle {
        objectName: "splitDividerLine"
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height
        width: divider.highlighted ? 3 : 0.5
        color: divider.highlighted ? AppTheme.warning : divider.lineColor
        opacity: divider.highlighted ? 0.6 : 1
        Behavior on width { NumberAnimation { duration: 150 } }
        Behavior on color { ColorAnimation { duration: 150 } }
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SplitHCursor
        property real lastX: 0
        onPressed: function(mouse) {
            lastX = mapToItem(null, mouse.x, 0).x
            divider.dragStarted()
        }
        onPositionChanged: function(mouse) {
            if (!pressed)
                return
            const x = mapToItem(null, mouse.x, 0).x
            divider.dragUpdated(x - lastX)
            lastX = x
        }
        onReleased: divider.dragEnded()
        onCanceled: divider.dragEnded()
    }
}
