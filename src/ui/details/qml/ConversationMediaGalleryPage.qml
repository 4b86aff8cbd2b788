pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Details

// "图片与视频": the conversation's stored pictures and videos in month
// sections of four squares a row, a page more when a scroll ends near the
// bottom; a tap opens the viewer, whose "定位到聊天" opens the chat at that
// message (the pane's only page in the pane, else a route).
Rectangle {
    id: page
    objectName: "mediaGalleryPage"

    property string conversationId
    property string title: "图片与视频"
    property var conversation: ({})
    property bool inDetailPane: false
    readonly property alias pageState: pageState

    color: AppTheme.card

    ConversationMediaGalleryState {
        id: pageState
        conversationId: page.conversationId
        onOpenChatAtSeqRequested: function(seqId) { page.openChatAt(seqId) }
    }
    Component.onCompleted: pageState.start()

    Component { id: viewerComponent; GalleryViewerPage {} }

    function openViewer(entryIndex) {
        const at = pageState.viewerIndexOf(entryIndex)
        if (at < 0)
            return
        const viewer = viewerComponent.createObject(null, { items: pageState.viewerItems(), initialIndex: at,
                                                            galleryState: pageState })
        DetailPane.pushDetailPage(page, viewer)
    }
    function openChatAt(seqId) {
        const args = Object.assign({}, page.conversation)
        args.id = page.conversationId
        args.jumpToSeqId = seqId
        const chat = ChatPages.page(args, page.inDetailPane)
        if (chat === null)
            return
        // In the pane the chat becomes its only page (the viewer, this page
        // and the details go); as routes it comes over them.
        if (page.inDetailPane)
            DetailPane.openDetailPage(page, chat)
        else
            DetailPane.pushRoute(page, chat)
    }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: AppTheme.card
        Text {
            textFormat: Text.PlainText
            objectName: "galleryBackButton"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: "‹"
            font.pixelSize: AppFixedText.glyph26
            color: AppTheme.titleText
            TapHandler { onTapped: DetailPane.closeDetailPage(page) }
        }
        Text {
            anchors.centerIn: parent
            text: page.title
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.title34
            font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: AppTheme.divider }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "galleryEmpty"
        anchors.centerIn: parent
        visible: pageState.empty
        text: "暂无图片或视频"
        font.pixelSize: AppTextSizes.body28
        color: AppTheme.secondaryText
    }

    ListView {
        id: grid
        objectName: "galleryRows"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        visible: !pageState.empty
        clip: true
        model: pageState.rows
        readonly property real cellSize: Math.floor((width - 3 * 2) / 4)
        onMovementEnded: pageState.onScrollEnd(contentY - originY, Math.max(0, contentHeight - height))
        onAtYEndChanged: if (atYEnd && contentHeight > height) pageState.onScrollEnd(contentY - originY, Math.max(0, contentHeight - height))

        delegate: Item {
            id: rowItem
            required property string kind
            required property string label
            required property var cells
            width: grid.width
            height: kind === "header" ? 40 : grid.cellSize + 2

            Text {
                textFormat: Text.PlainText
                visible: rowItem.kind === "header"
                anchors { left: parent.left; leftMargin: 12; bottom: parent.bottom; bottomMargin: 8 }
                text: rowItem.label
                font.pixelSize: AppTextSizes.small26
                font.weight: Font.DemiBold
                color: AppTheme.titleText
            }
            Row {
                visible: rowItem.kind === "cells"
                spacing: 2
                Repeater {
                    model: rowItem.kind === "cells" ? rowItem.cells : []
                    delegate: GalleryCell {
                        required property var modelData
                        objectName: "galleryCell" + modelData.index
                        width: grid.cellSize
                        height: grid.cellSize
                        cellData: modelData
                        onTapped: function(entryIndex) { page.openViewer(entryIndex) }
                    }
                }
            }
        }
        footer: Item {
            width: grid.width
            height: pageState.loading ? 56 : 0
            BusyIndicator {
                anchors.centerIn: parent
                visible: pageState.loading
                running: visible
                width: 24
                height: 24
            }
        }
    }
}
