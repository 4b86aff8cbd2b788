pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Details

// "搜索聊天记录": the field in the bar (with a clear button while it holds
// text), then the hint, the activity indicator, the hits or "未找到相关记录".
// A hit opens the chat at its message over the pages that led here, with a
// back button when that is in the pane.
Rectangle {
    id: page
    objectName: "messageSearchPage"

    property string conversationId
    property string title
    property var conversation: ({})
    property bool inDetailPane: false
    readonly property alias pageState: pageState

    color: AppTheme.inputFill

    ConversationMessageSearchState {
        id: pageState
        conversationId: page.conversationId
        onOpenChatAtSeqRequested: function(seqId) { page.openChatAt(seqId) }
    }
    Component.onCompleted: field.forceActiveFocus()

    function openChatAt(seqId) {
        const args = Object.assign({}, page.conversation)
        args.id = page.conversationId
        args.jumpToSeqId = seqId
        const chat = ChatPages.page(args, page.inDetailPane)
        if (chat === null)
            return
        if (page.inDetailPane) {
            chat.showBackInPane = true
            DetailPane.pushDetailPage(page, chat)
        } else {
            DetailPane.pushRoute(page, chat)
        }
    }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: AppTheme.card
        Text {
            textFormat: Text.PlainText
            id: back
            objectName: "searchBackButton"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: "‹"
            font.pixelSize: AppFixedText.glyph26
            color: AppTheme.titleText
            TapHandler { onTapped: DetailPane.closeDetailPage(page) }
        }
        Rectangle {
            anchors { left: back.right; leftMargin: 12; right: clearButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            height: 36
            radius: AppRadius.r12
            color: AppTheme.inputFill
            AppIcon {
                id: magnifier
                anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                name: "search"
                size: 16
                color: AppTheme.secondaryText
            }
            TextField {
                id: field
                objectName: "conversationSearchField"
                anchors { left: magnifier.right; leftMargin: 4; right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                placeholderText: "搜索聊天记录"
                background: null
                selectByMouse: true
                onTextChanged: pageState.onQueryChanged(text)
            }
        }
        Text {
            textFormat: Text.PlainText
            id: clearButton
            objectName: "conversationSearchClear"
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            visible: field.text.length > 0
            width: visible ? implicitWidth : 0
            text: "✕"
            font.pixelSize: AppFixedText.glyph16
            color: AppTheme.secondaryText
            TapHandler {
                onTapped: {
                    pageState.clearQuery()
                    field.clear()
                }
            }
        }
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: AppTheme.divider }
    }

    Item {
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }

        BusyIndicator {
            anchors.centerIn: parent
            visible: pageState.view === "searching"
            running: visible
            width: 24
            height: 24
        }
        Text {
            textFormat: Text.PlainText
            objectName: "conversationSearchHint"
            anchors.centerIn: parent
            visible: pageState.view === "hint"
            text: "输入关键字搜索"
            font.pixelSize: AppTextSizes.body28
            color: AppTheme.secondaryText
        }
        Text {
            textFormat: Text.PlainText
            objectName: "conversationSearchEmpty"
            anchors.centerIn: parent
            visible: pageState.view === "empty"
            text: "未找到相关记录"
            font.pixelSize: AppTextSizes.body28
            color: AppTheme.secondaryText
        }
        ListView {
            id: hits
            objectName: "conversationSearchResults"
            anchors { fill: parent; margins: 12 }
            visible: pageState.view === "results"
            clip: true
            model: pageState.results
            delegate: Rectangle {
                id: hit
                required property int index
                required property string markup
                required property string meta
                required property string corners
                width: hits.width
                height: texts.implicitHeight + 24
                color: "transparent"
                // Rounded corners where the card's outline is: a rounded
                // rectangle under a square one that covers the straight side.
                Rectangle {
                    anchors.fill: parent
                    radius: hit.corners === "middle" ? 0 : AppRadius.r18
                    color: AppTheme.card
                }
                Rectangle {
                    visible: hit.corners === "first" || hit.corners === "last"
                    anchors { left: parent.left; right: parent.right }
                    y: hit.corners === "first" ? parent.height / 2 : 0
                    height: parent.height / 2
                    color: AppTheme.card
                }
                Column {
                    id: texts
                    anchors { left: parent.left; leftMargin: 16; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    spacing: 4
                    Text {
                        objectName: "conversationSearchHitText"
                        width: parent.width
                        text: hit.markup
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        font.pixelSize: AppTextSizes.body30
                        color: AppTheme.titleText
                    }
                    Text {
                        width: parent.width
                        text: hit.meta
                        textFormat: Text.PlainText
                        font.pixelSize: AppTextSizes.caption22
                        color: AppTheme.secondaryText
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    id: chevron
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    text: "›"
                    font.pixelSize: AppFixedText.glyph16
                    color: AppTheme.secondaryText
                }
                Rectangle {
                    visible: hit.corners === "first" || hit.corners === "middle"
                    anchors { left: parent.left; leftMargin: 16; right: parent.right; bottom: parent.bottom }
                    height: 1
                    color: AppTheme.divider
                }
                TapHandler { onTapped: pageState.openResult(hit.index) }
            }
        }
    }
}
