import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// One message of a list: a centred notice (recalled, system notice) or
// the full row with avatar, sender line, bubble and delivery mark. All that
// it shows comes from its model's roles (those of a MessageRowView, named
// as its fields); gestures leave as signals for the list that hosts it.
Item {
    id: root

    required property string rowId
    required property bool isMe
    required property bool isNotice
    required property string noticeText
    required property string senderName
    required property string clientMessageId
    // A double holds the pending seqId exactly.
    required property real seqId
    required property string timeText
    required property bool mentionsMe
    required property bool showSenderLine
    required property string roleBadge
    required property string roleBadgeColor
    required property string avatarUrl
    required property string avatarName
    // Empty for the theme's own colours.
    required property string bubbleColor
    required property string textColor
    required property string markdownLinkColor
    required property string statusKind
    required property bool isGroup
    required property int groupReadCount
    required property bool isSelected
    required property string rowBackground
    required property bool showCheckbox
    // What the bubble shows.
    required property string bubbleKind
    required property string messageText
    required property bool isMarkdown
    required property string bodyHtml
    required property var markdownBlocks
    required property var linkUrls
    required property string replyName
    required property string replyText
    required property bool callValid
    required property bool callIsVideo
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
    // Undefined unless the message carries an upload progress.
    required property var fileUploadProgress
    required property var voiceMessage
    required property string meetingContent
    required property string meetingSenderName
    required property string cardContent

    signal tapped()
    signal menuRequested(real x, real y)
    signal avatarTapped()
    signal avatarHeld()
    signal linkActivated(string link)
    signal quoteTapped()
    signal callRecordTapped()
    signal resendRequested(string clientMessageId)
    signal fileOpenRequested(string url, string name, real size)
    signal mediaTapped()
    signal mergedHistoryTapped()

    readonly property string messageId: rowId

    readonly property real bubbleMaxWidth: Math.max(120, width * 0.7)
    // What the message menu shows again over the veil: the bubble, or the
    // notice pill of a recalled message.
    readonly property Item bubbleItem: isNotice ? noticePill : bubble

    objectName: "messageRow_" + messageId
    width: ListView.view ? ListView.view.width : 420
    height: isNotice ? noticePill.height + 12 : fullRow.height + 16

    Rectangle {
        id: noticePill
        objectName: "noticeRow"
        visible: root.isNotice
        anchors.centerIn: parent
        width: noticeText.implicitWidth + 24
        height: noticeText.implicitHeight + 8
        radius: AppRadius.r12
        color: AppTheme.onMediaFillStrong
        Text {
            id: noticeText
            objectName: "noticeText"
            anchors.centerIn: parent
            text: root.noticeText
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.caption24
            color: AppTheme.secondaryText
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: !root.isNotice
        color: root.rowBackground !== "" ? root.rowBackground : "transparent"
        Behavior on color { ColorAnimation { duration: 500; easing.type: Easing.OutQuad } }
    }

    // Press feedback: the row shrinks to 92 % towards the sender's side
    // while pressed, and springs back at release or when the hold opens
    // the menu.
    property bool held: false
    readonly property real pressScale: rowArea.pressed && !root.held && !root.showCheckbox ? 0.92 : 1
    transform: Scale {
        origin.x: root.isMe ? root.width : 0
        origin.y: root.height / 2
        xScale: root.pressScale
        yScale: root.pressScale
        Behavior on xScale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Behavior on yScale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }

    MouseArea {
        id: rowArea
        anchors.fill: parent
        onPressed: root.held = false
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton)
                root.menuRequested(mouse.x, mouse.y)
            else
                root.tapped()
        }
        onPressAndHold: function(mouse) {
            root.held = true
            root.menuRequested(mouse.x, mouse.y)
        }
    }

    Row {
        id: fullRow
        visible: !root.isNotice
        y: 8
        x: root.isMe ? root.width - width - 12 : 12
        spacing: 8
        layoutDirection: root.isMe ? Qt.RightToLeft : Qt.LeftToRight

        Rectangle {
            objectName: "selectionCheckbox"
            visible: root.showCheckbox
            width: 22; height: 22; radius: AppRadius.r6
            color: root.isSelected ? AppTheme.accent : "transparent"
            border.width: root.isSelected ? 0 : 2
            border.color: AppTheme.bodyText
            Behavior on color { ColorAnimation { duration: 150 } }
            Image {
                anchors.centerIn: parent
                visible: root.isSelected
                width: 14; height: 14
                sourceSize.width: 28; sourceSize.height: 28
                source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/check.svg"
            }
        }

        AvatarView {
            objectName: root.isMe ? "ownAvatar" : "peerAvatar"
            size: 36
            radius: -1
            name: root.avatarName
            avatarUrl: root.avatarUrl
            enabled: !root.showCheckbox
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: function(mouse) {
                    if (mouse.button === Qt.RightButton) root.avatarHeld()
                    else root.avatarTapped()
                }
                onPressAndHold: root.avatarHeld()
            }
        }

        Column {
            spacing: 0
            enabled: !root.showCheckbox

            Row {
                objectName: "senderLine"
                visible: root.showSenderLine
                spacing: 0
                bottomPadding: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "mentionMark"
                    visible: root.mentionsMe
                    text: "@"
                    color: AppTheme.warning
                    font.weight: Font.DemiBold
                    rightPadding: 2
                }
                Rectangle {
                    objectName: "roleBadge"
                    visible: root.roleBadge !== ""
                    width: badgeText.implicitWidth + 8
                    height: badgeText.implicitHeight + 2
                    radius: AppRadius.r4
                    color: root.roleBadgeColor !== "" ? root.roleBadgeColor : AppTheme.accent
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        id: badgeText
                        anchors.centerIn: parent
                        text: root.roleBadge
                        color: AppTheme.onAccent
                        font.pixelSize: AppFixedText.mark9
                        font.weight: Font.Medium
                    }
                }
                Item { width: root.roleBadge !== "" ? 4 : 0; height: 1 }
                Text {
                    objectName: "senderName"
                    text: root.senderName
                    textFormat: Text.PlainText
                    font.pixelSize: AppTextSizes.caption24
                    color: AppTheme.bodyText
                }
            }

            MessageBubble {
                id: bubble
                bubbleKind: root.bubbleKind
                rowId: root.rowId
                isMe: root.isMe
                bubbleColor: root.bubbleColor
                textColor: root.textColor
                markdownLinkColor: root.markdownLinkColor
                messageText: root.messageText
                timeText: root.timeText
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
                maxWidth: root.bubbleMaxWidth
                anchors.right: root.isMe ? parent.right : undefined
                onLinkActivated: function(link) { root.linkActivated(link) }
                onQuoteTapped: root.quoteTapped()
                onCallRecordTapped: root.callRecordTapped()
                onFileOpenRequested: function(url, name, size) { root.fileOpenRequested(url, name, size) }
                onMediaTapped: root.mediaTapped()
                onMergedHistoryTapped: root.mergedHistoryTapped()
            }

            Item { width: 1; height: 4 }

            MessageStatusIndicator {
                anchors.right: root.isMe ? parent.right : undefined
                isMe: root.isMe
                readByPeer: root.statusKind === "read"
                seqId: root.seqId
                isGroup: root.isGroup
                groupReadCount: root.groupReadCount
                sendFailed: root.statusKind === "failed"
                clientMessageId: root.clientMessageId !== "" ? root.clientMessageId : null
                timeText: root.timeText
                onResendRequested: function(id) { root.resendRequested(id) }
            }
        }
    }
}
