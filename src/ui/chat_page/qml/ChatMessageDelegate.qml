import QtQuick
import Quorvane.Kit
import Quorvane.Messages
import Quorvane.ChatPage

// One row of the chat's list, top to bottom: the day header, the
// "以下为新消息" divider, and the message row with its bubble for every
// kind of content, drawn from the roles of the page's model. Its gestures
// go to the page state and the controller.
Item {
    id: root

    required property string messageId
    required property string clientMessageId
    required property string content
    required property bool isMe
    required property string sendStatus
    required property int readCount
    required property string dayHeader
    required property bool newMessagesDivider
    // What the message row shows (the model's row view).
    required property string rowId
    required property bool isNotice
    required property string noticeText
    required property string senderName
    required property real seqId
    required property string timeText
    required property bool mentionsMe
    required property bool showSenderLine
    required property string roleBadge
    required property string roleBadgeColor
    required property string avatarUrl
    required property string avatarName
    required property string bubbleColor
    required property string textColor
    required property string markdownLinkColor
    required property string statusKind
    required property bool isGroup
    required property int groupReadCount
    required property bool isSelected
    required property string rowBackground
    required property bool showCheckbox
    required property string bubbleKind
    required property string messageText
    required property bool isMarkdown
    required property string bodyHtml
    required property var markdownBlocks
    required property var linkUrls
    required property string replyName
    required property string replyText
    required property string replyMessageId
    required property bool callValid
    required property bool callIsVideo
    required property int callType
    required property string callTitle
    required property string callStatus
    required property int diceFace
    required property string mediaUrl
    required property bool mediaIsLocal
    required property var media
    required property real mediaAspect
    required property string posterUrl
    required property bool posterIsLocal
    required property bool uploadOverlay
    required property real uploadProgress
    required property string fileName
    required property real fileSize
    required property string fileUrl
    required property var fileUploadProgress
    required property var voiceMessage
    required property string meetingContent
    required property string meetingSenderName
    required property string cardContent
    property ChatPageState pageState
    property ChatMessageController controller

    // A picture was tapped: the list opens the viewer at it.
    signal mediaRequested(string messageId, var bubble)
    signal fileRequested(string messageId, string url, string name, real size)
    // The row asked for its message menu: the bubble to show again, the
    // pointer in window coordinates.
    signal menuRequested(Item bubble, string messageId, point pointer, bool own)
    // A merged chat history was tapped: its viewer opens.
    signal mergedHistoryRequested(string content)

    objectName: "chatMessage_" + (messageId.length > 0 ? messageId : clientMessageId)
    height: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 0

        Item {
            width: parent.width
            height: root.dayHeader.length > 0 ? 28 : 0
            visible: height > 0
            Rectangle {
                anchors.centerIn: parent
                width: dayText.implicitWidth + 16
                height: 20
                radius: height / 2
                color: AppTheme.pressTint
                Text {
                    textFormat: Text.PlainText
                    id: dayText
                    objectName: "dayHeader"
                    anchors.centerIn: parent
                    text: root.dayHeader
                    font.pixelSize: AppTextSizes.caption22
                    color: AppTheme.secondaryText
                }
            }
        }

        Row {
            objectName: "newMessagesDivider"
            visible: root.newMessagesDivider
            height: visible ? 24 : 0
            x: 16
            spacing: 8
            Rectangle { width: (root.width - 32 - dividerText.implicitWidth - 16) / 2; height: 0.5; color: AppTheme.controlBorder; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; id: dividerText; text: "以下为新消息"; font.pixelSize: AppTextSizes.caption22; color: AppTheme.secondaryText; anchors.verticalCenter: parent.verticalCenter }
            Rectangle { width: (root.width - 32 - dividerText.implicitWidth - 16) / 2; height: 0.5; color: AppTheme.controlBorder; anchors.verticalCenter: parent.verticalCenter }
        }

        MessageItem {
            id: messageRow
            width: parent.width
            rowId: root.rowId
            isNotice: root.isNotice
            noticeText: root.noticeText
            senderName: root.senderName
            seqId: root.seqId
            timeText: root.timeText
            mentionsMe: root.mentionsMe
            showSenderLine: root.showSenderLine
            roleBadge: root.roleBadge
            roleBadgeColor: root.roleBadgeColor
            avatarUrl: root.avatarUrl
            avatarName: root.avatarName
            bubbleColor: root.bubbleColor
            textColor: root.textColor
            markdownLinkColor: root.markdownLinkColor
            statusKind: root.statusKind
            isGroup: root.isGroup
            groupReadCount: root.groupReadCount
            isSelected: root.isSelected
            rowBackground: root.rowBackground
            showCheckbox: root.showCheckbox
            bubbleKind: root.bubbleKind
            messageText: root.messageText
            isMarkdown: root.isMarkdown
            bodyHtml: root.bodyHtml
            markdownBlocks: root.markdownBlocks
            linkUrls: root.linkUrls
            replyName: root.replyName
            replyText: root.replyText
            callValid: root.callValid
            callIsVideo: root.callIsVideo
            callTitle: root.callTitle
            callStatus: root.callStatus
            diceFace: root.diceFace
            mediaUrl: root.mediaUrl
            mediaIsLocal: root.mediaIsLocal
            media: root.media
            mediaAspect: root.mediaAspect
            posterUrl: root.posterUrl
            posterIsLocal: root.posterIsLocal
            uploadOverlay: root.uploadOverlay
            uploadProgress: root.uploadProgress
            fileName: root.fileName
            fileSize: root.fileSize
            fileUrl: root.fileUrl
            fileUploadProgress: root.fileUploadProgress
            voiceMessage: root.voiceMessage
            meetingContent: root.meetingContent
            meetingSenderName: root.meetingSenderName
            cardContent: root.cardContent
            isMe: root.isMe
            clientMessageId: root.clientMessageId
            onTapped: if (root.pageState !== null) root.pageState.rowTapped(root.rowId)
            onMenuRequested: function(x, y) {
                root.menuRequested(messageRow.bubbleItem, root.rowId, messageRow.mapToItem(null, x, y), root.isMe)
            }
            onMergedHistoryTapped: root.mergedHistoryRequested(root.messageText)
            onAvatarTapped: if (root.pageState !== null) root.pageState.avatarTapped(root.rowId)
            onAvatarHeld: if (root.pageState !== null) root.pageState.avatarHeld(root.rowId)
            onLinkActivated: function(link) { if (root.pageState !== null) root.pageState.openLink(link) }
            onQuoteTapped: if (root.pageState !== null && root.replyMessageId !== "")
                               root.pageState.jumpToMessage(root.replyMessageId)
            onCallRecordTapped: if (root.pageState !== null && root.callValid)
                                    root.pageState.startCall(root.callType)
            onResendRequested: function(id) { if (root.controller !== null) root.controller.resendMessage(id) }
            onMediaTapped: if (root.bubbleKind === "image" || root.bubbleKind === "video")
                               root.mediaRequested(root.messageId, messageRow.bubbleItem)
            onFileOpenRequested: function(url, name, size) { root.fileRequested(root.messageId, url, name, size) }
        }
    }
}
