import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit

// A dark menu under the control that opened it, with an arrow pointing at
// it. Items are {icon, label, action}; a tap on an item closes the menu and
// then runs its action, a tap anywhere else only closes it.
T.Popup {
    id: menu
    objectName: "bubbleMenu"

    property var items: []
    property rect anchorRect
    readonly property var geometry: AppGeometry.bubbleMenu(anchorRect, parent ? parent.width : 0,
                                                             items.length, ScreenScale.heightFactor)
    readonly property real arrowSize: 7

    // Opens the menu for an item; an item that is not on screen opens nothing.
    function showFor(anchorItem, menuItems) {
        if (!anchorItem || !anchorItem.visible || anchorItem.width <= 0)
            return
        const topLeft = anchorItem.mapToItem(null, 0, 0)
        anchorRect = Qt.rect(topLeft.x, topLeft.y, anchorItem.width, anchorItem.height)
        items = menuItems
        open()
    }

    parent: T.Overlay.overlay
    modal: true
    dim: false
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
    x: geometry.left
    y: geometry.top
    width: geometry.width
    height: geometry.height
    padding: 0
    background: null

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
        NumberAnimation {
            property: "scale"; from: 0.6; to: 1; duration: 220
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
        }
    }
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 120 } }

    contentItem: Item {
        // The entrance grows out of the arrow's tip.
        transformOrigin: Item.Top
        BubbleMenuArrowPainter {
            x: menu.geometry.arrowOffset
            width: 2 * menu.arrowSize; height: menu.arrowSize
        }
        Rectangle {
            id: body
            y: menu.arrowSize
            width: parent.width
            height: parent.height - menu.arrowSize
            radius: AppRadius.r12
            color: "#3A3D47"
            clip: true
            Column {
                y: 6 * ScreenScale.heightFactor
                width: parent.width
                Repeater {
                    model: menu.items
                    Item {
                        objectName: "bubbleMenuItem" + index
                        readonly property string label: modelData.label
                        width: body.width
                        height: 44 * ScreenScale.heightFactor
                        Rectangle {
                            anchors { fill: parent; leftMargin: 6; rightMargin: 6; topMargin: 2; bottomMargin: 2 }
                            radius: AppRadius.r8
                            color: hover.containsMouse ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                            Behavior on color {
                                ColorAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.165, 0.84, 0.44, 1.0, 1, 1] }
                            }
                            Row {
                                anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                                spacing: 12
                                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon || ""; size: 18; color: "white" }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 18 - 14 - 24
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.family: AppTextStyles.small26.family
                                    font.pixelSize: AppTextStyles.small26.pixelSize
                                    font.weight: Font.Medium
                                    elide: Text.ElideRight
                                }
                                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron"; size: 14; color: Qt.rgba(1, 1, 1, 0.4) }
                            }
                        }
                        MouseArea {
                            id: hover
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                const action = modelData.action
                                menu.close()
                                if (action)
                                    action()
                            }
                        }
                    }
                }
            }
        }
    }
}
