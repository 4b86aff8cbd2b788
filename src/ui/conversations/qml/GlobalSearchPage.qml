pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Conversations

// The message tab's full-page search: the field, then the idle view with the
// size of the index, the activity indicator, the sections of hits or the
// empty view. A tapped hit opens its conversation (a message hit at that
// message) in the pane the page lies in, else as a route.
Rectangle {
    id: page
    objectName: "globalSearchPage"
    color: AppTheme.pageBackground

    readonly property alias pageState: pageState
    readonly property bool wide: LayoutModes.isWide(page.Window.width > 0 ? page.Window.width : width)

    GlobalSearchPageState { id: pageState }

    Connections {
        target: pageState
        function onOpenChatRequested(conversation, jumpTargetSeqId) {
            page.openChat(conversation, jumpTargetSeqId)
        }
    }

    // The hit's conversation on the chat page (a message hit at its
    // message): in the pane when this page lies in one, else as a route
    // over it, so that leaving the chat comes back to the hits.
    function openChat(conversation, jumpTargetSeqId) {
        const args = Object.assign({}, conversation)
        if (jumpTargetSeqId !== undefined && jumpTargetSeqId !== null)
            args.jumpToSeqId = jumpTargetSeqId
        const chat = ChatPages.page(args, DetailPane.maybeOf(page) !== null)
        if (chat !== null)
            DetailPane.openDetailPage(page, chat)
    }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56

        AppButton {
            id: back
            objectName: "globalSearchBack"
            kind: "icon"
            anchors { left: parent.left; leftMargin: 4; verticalCenter: parent.verticalCenter }
            iconName: "back"
            onClicked: DetailPane.closeDetailPage(page)
        }

        Rectangle {
            anchors { left: back.right; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            height: 38
            radius: height / 2
            color: AppTheme.inputFill

            AppIcon {
                id: magnifier
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                name: "search"
                size: 18
                color: AppTheme.secondaryText
            }
            TextField {
                id: field
                objectName: "globalSearchField"
                anchors { left: magnifier.right; leftMargin: 4; right: clear.left; verticalCenter: parent.verticalCenter }
                placeholderText: "搜索所有消息记录"
                background: null
                onTextChanged: pageState.onQueryChanged(text)
            }
            AppButton {
                id: clear
                objectName: "globalSearchClear"
                kind: "icon"
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                visible: pageState.query !== ""
                width: visible ? implicitWidth : 0
                iconName: "close"
                onClicked: field.text = ""
            }
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }

        Column {
            objectName: "searchIdleView"
            visible: pageState.view === "idle"
            anchors.centerIn: parent
            spacing: 10
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72; height: 72; radius: width / 2
                color: AppTheme.pageBackground
                AppIcon { anchors.centerIn: parent; name: "search"; size: 34; color: AppTheme.accent }
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "搜索聊天记录"
                font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold
                color: AppTheme.titleText
            }
            Text {
                objectName: "searchIdleLine"
                anchors.horizontalCenter: parent.horizontalCenter
                text: pageState.idleLine
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.small26
                color: AppTheme.secondaryText
            }
        }

        BusyIndicator {
            objectName: "searchBusy"
            anchors.centerIn: parent
            visible: pageState.view === "searching"
            running: visible
        }

        Column {
            objectName: "searchEmptyView"
            visible: pageState.view === "empty"
            anchors.centerIn: parent
            spacing: 10
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72; height: 72; radius: width / 2
                color: AppTheme.secondaryFill
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "💬"; font.pixelSize: AppFixedText.glyph30 }
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "未找到相关消息"
                font.pixelSize: AppTextSizes.body32
                color: AppTheme.titleText
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "试试其他关键词"
                font.pixelSize: AppTextSizes.small26
                color: AppTheme.secondaryText
            }
        }

        ListView {
            id: results
            objectName: "globalSearchResults"
            visible: pageState.view === "results"
            anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
            width: page.wide ? Math.min(600, parent.width) : parent.width
            clip: true
            model: pageState.results
            delegate: SearchResultDelegate {
                id: hit
                required property var model
                required property int index
                width: ListView.view.width
                key: hit.model.key
                kind: hit.model.kind
                title: hit.model.title || ""
                titleMarkup: hit.model.titleMarkup || ""
                subtitleMarkup: hit.model.subtitleMarkup || ""
                avatar: hit.model.avatar || ""
                avatarLetter: hit.model.avatarLetter || ""
                senderLine: hit.model.senderLine || ""
                previewMarkup: hit.model.previewMarkup || ""
                timeLabel: hit.model.timeLabel || ""
                wide: page.wide
                onActivated: pageState.activate(hit.index)
            }
        }
    }

    // The field takes the focus once the page is shown (a route takes it
    // when its entry transition ends).
    StackView.onActivated: field.forceActiveFocus()
    Component.onCompleted: {
        field.forceActiveFocus()
        pageState.start()
    }
}
