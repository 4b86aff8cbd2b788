import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// Rail, list pane, divider and detail pane side by side. The list pane's
// width follows the divider within the limits of the mode; when too little
// width is left the list takes it all and the divider and detail go away.
Item {
    id: split
    objectName: "resizableSplitView"

    property int mode: LayoutModes.Desktop
    property alias rail: railLoader.sourceComponent
    property Component list
    property Component detail
    readonly property alias splitState: splitState
    // What the three panes made, for a user that binds values into them.
    readonly property Item railItem: railLoader.item as Item
    readonly property Item listItem: listLoader.item as Item
    readonly property Item detailItem: detailLoader.item as Item

    SplitViewState {
        id: splitState
        mode: split.mode
        totalWidth: split.width
    }

    Loader {
        id: railLoader
        width: 64
        height: parent.height
    }
    Loader {
        id: listLoader
        objectName: "splitListPane"
        x: 64
        width: splitState.listWidth
        height: parent.height
        sourceComponent: split.list
    }
    SplitViewDivider {
        objectName: "splitDivider"
        visible: splitState.showsDetail
        x: listLoader.x + listLoader.width
        height: parent.height
        dragging: splitState.dragging
        lineColor: AppTheme.border
        onDragStarted: splitState.dragStart()
        onDragUpdated: function(dx) { splitState.dragUpdate(dx) }
        onDragEnded: splitState.dragEnd()
    }
    Loader {
        id: detailLoader
        objectName: "splitDetailPane"
        active: splitState.showsDetail
        visible: active
        x: listLoader.x + listLoader.width + 6
        width: Math.max(0, split.width - x)
        height: parent.height
        sourceComponent: split.detail
    }
}
