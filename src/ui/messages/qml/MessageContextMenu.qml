pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Messages

// A message's menu over the whole window: a still of the window behind it,
// softened and veiled, the pressed bubble drawn sharp at its place from the
// same still, and the panel of actions next to the pointer (above it when
// little room is left below). The still is taken once as the menu opens and
// let go when it closes: nothing is redrawn per frame but the fades.
// Entries are {key, label, icon, colour, enabled}; a tap on an enabled one
// plays the closing and then reports its key (chosen); a tap beside the
// panel closes at once with nothing chosen.
T.Popup {
    id: menu

    property var entries: []
    property rect bubbleRect
    property point pointer
    property bool isMe: false
    readonly property bool wideLayout: LayoutModes.isWide(parent ? parent.width : 0)
    readonly property var place: MessageContextMenuState.placement(parent ? parent.width : 0, parent ? parent.height : 0,
                                                                   0, 0, pointer.x, pointer.y, ScreenScale.widthFactor)
    readonly property real rowHeight: (wideLayout ? 36 : 44) * ScreenScale.heightFactor
    // The panel shows all of its entries wherever the window is tall enough:
    // where they do not fit on the pointer's side, it moves towards the
    // window's middle rather than being cut at the window's edge.
    readonly property real windowHeight: parent ? parent.height : 0
    readonly property real panelHeight: Math.max(0, Math.min(entries.length * rowHeight + 9, windowHeight - 2 * edgeMargin))
    readonly property real edgeMargin: 8
    readonly property real panelTop: place.above
                                     ? Math.max(edgeMargin, place.top + place.maxHeight - panelHeight)
                                     : Math.max(edgeMargin, Math.min(place.top, windowHeight - edgeMargin - panelHeight))
    property string pendingKey: ""

    signal chosen(string key)

    // Opens for a bubble at a pointer, both in window coordinates.
    function showAt(bubbleItem, pointerInWindow, menuEntries, own) {
        if (!bubbleItem || menuEntries.length === 0)
            return
        const topLeft = bubbleItem.mapToItem(null, 0, 0)
        bubbleRect = Qt.rect(topLeft.x, topLeft.y, bubbleItem.width, bubbleItem.height)
        pointer = pointerInWindow
        entries = menuEntries
        isMe = own
        pendingKey = ""
        closing.stop()
        // Before the menu shows, so that the still is of the window alone.
        backdrop.capture(bubbleItem, bubbleCopy, bubbleRect)
        open()
        opening.restart()
    }
    // The chosen entry: the closing plays, then the menu goes and the key
    // is reported. A second choice while it plays is ignored.
    function pick(key) {
        if (closing.running)
            return
        pendingKey = key
        opening.stop()
        closing.start()
    }
    // A tap beside the panel: gone at once, nothing chosen.
    function dismiss() {
        opening.stop()
        closing.stop()
        pendingKey = ""
        close()
    }

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    dim: false
    padding: 0
    closePolicy: T.Popup.CloseOnEscape
    background: null

    // Should the opening not have started with the popup, it starts now.
    onOpened: if (!opening.running && content.progress < 1) opening.restart()
    onClosed: {
        content.progress = 0
        content.grow = 0
        backdrop.release()
        bubbleCopy.release()
    }

    ParallelAnimation {
        id: opening
        NumberAnimation { target: content; property: "progress"; from: 0; to: 1; duration: 200
                          easing.type: Easing.BezierSpline; easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1, 1] }
        NumberAnimation { target: content; property: "grow"; from: 0; to: 1; duration: 200
                          easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] }
    }
    SequentialAnimation {
        id: closing
        ParallelAnimation {
            NumberAnimation { target: content; property: "progress"; to: 0; duration: 250
                              easing.type: Easing.BezierSpline; easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1, 1] }
            NumberAnimation { target: content; property: "grow"; to: 0; duration: 250
                              easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] }
        }
        ScriptAction {
            script: {
                const key = menu.pendingKey
                menu.pendingKey = ""
                menu.close()
                if (key !== "")
                    menu.chosen(key)
            }
        }
    }

    // Held in a property of its own and handed over by id: the ids inside
    // would otherwise turn the deferred contentItem into an immediate one.
    contentItem: content
    readonly property Item body: Item {
        id: content
        objectName: "messageContextMenu"
        // The opening has ended: the panel stands where it stays.
        readonly property bool settled: menu.opened && !opening.running && !closing.running
        // The fade (ease-out) and the growth (overshooting) of the opening.
        property real progress: 0
        property real grow: 0

        // The window behind, softened and veiled; a tap on it closes the
        // menu at once.
        Item {
            objectName: "messageMenuBarrier"
            anchors.fill: parent
            opacity: content.progress
            BackdropPicture {
                id: backdrop
                objectName: "messageMenuBackdrop"
                anchors.fill: parent
                blurRadius: 10
            }
            Rectangle {
                anchors.fill: parent
                color: AppTheme.scrim
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: menu.dismiss()
            }
        }

        // The pressed bubble, sharp at its place above the veil; it takes no
        // input (a tap there counts as one beside the panel).
        BackdropPicture {
            id: bubbleCopy
            objectName: "messageMenuBubbleCopy"
            x: menu.bubbleRect.x
            y: menu.bubbleRect.y
            width: menu.bubbleRect.width
            height: menu.bubbleRect.height
            scale: 0.95 + 0.05 * content.grow
            // Between the bubbles' small and large corners: neither shows
            // much of the window beside a bubble nor cuts much of one.
            radius: AppRadius.r10
        }

        Rectangle {
            id: panel
            objectName: "messageMenuPanel"
            x: menu.place.left
            y: menu.panelTop
            width: menu.place.width
            height: menu.panelHeight
            radius: 12 * ScreenScale.widthFactor
            color: AppTheme.card
            border.color: AppTheme.hairline
            opacity: content.progress
            scale: 0.8 + 0.2 * content.grow
            transformOrigin: menu.place.above ? (menu.isMe ? Item.BottomRight : Item.BottomLeft)
                                              : (menu.isMe ? Item.TopRight : Item.TopLeft)
            clip: true

            Flickable {
                objectName: "messageMenuEntries"
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                contentHeight: column.height
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                Column {
                    id: column
                    width: panel.width
                    Repeater {
                        model: menu.entries
                        Column {
                            id: entryColumn
                            required property var modelData
                            required property int index
                            width: column.width
                            Rectangle {
                                visible: entryColumn.modelData.key === "delete"
                                x: menu.wideLayout ? 12 : 0
                                width: parent.width - 2 * x
                                height: 0.5
                                color: AppTheme.border
                            }
                            Rectangle {
                                id: entryRow
                                objectName: "bubbleMenuItem" + entryColumn.index
                                readonly property string label: entryColumn.modelData.label
                                readonly property string key: entryColumn.modelData.key
                                readonly property bool enabledEntry: entryColumn.modelData.enabled !== false
                                readonly property color tint: entryColumn.modelData.colour !== "" ? entryColumn.modelData.colour : AppTheme.titleText
                                width: column.width
                                height: menu.rowHeight
                                color: hover.containsMouse ? AppTheme.secondaryFill : "transparent"
                                Behavior on color { ColorAnimation { duration: 100 } }
                                Row {
                                    anchors { fill: parent; leftMargin: 14; rightMargin: 14 }
                                    spacing: 8
                                    layoutDirection: menu.wideLayout ? Qt.LeftToRight : Qt.RightToLeft
                                    AppIcon {
                                        objectName: "bubbleMenuIcon" + entryColumn.index
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: entryColumn.modelData.icon || ""
                                        size: menu.wideLayout ? 16 : 20
                                        color: entryRow.tint
                                        opacity: entryRow.enabledEntry ? 1 : 0.55
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - 30
                                        text: entryColumn.modelData.label
                                        textFormat: Text.PlainText
                                        horizontalAlignment: menu.wideLayout ? Text.AlignLeft : Text.AlignLeft
                                        color: entryRow.tint
                                        opacity: entryRow.enabledEntry ? 1 : 0.55
                                        font.pixelSize: menu.wideLayout ? AppTextSizes.small26 : AppTextSizes.body32
                                        font.weight: menu.wideLayout ? Font.Normal : Font.Medium
                                        elide: Text.ElideRight
                                    }
                                }
                                MouseArea {
                                    id: hover
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: entryRow.enabledEntry ? Qt.PointingHandCursor : Qt.ArrowCursor
                                    onClicked: if (entryRow.enabledEntry) menu.pick(entryColumn.modelData.key)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
