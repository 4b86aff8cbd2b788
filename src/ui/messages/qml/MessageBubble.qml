pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Media
import Quorvane.Messages

// Chooses the bubble of a row by its kind; every kind without a bubble of
// its own here is drawn as text. It shows only what it is given and
// reports taps as signals, so any list can host it.
Item {
    id: root

    property string bubbleKind
    property string rowId
    property bool isMe: false
    // Empty for the theme's own colours.
    property string bubbleColor
    property string textColor
    property string markdownLinkColor
    property string messageText
    property string timeText
    property bool isMarkdown: false
    property string bodyHtml
    property var markdownBlocks: []
    property var linkUrls: []
    property string replyName
    property string replyText
    property bool callValid: false
    property bool callIsVideo: false
    property string callTitle
    property string callStatus
    property int diceFace: 1
    property string mediaUrl
    property bool mediaIsLocal: false
    property var media: ({})
    property real mediaAspect: 0
    property string posterUrl
    property bool posterIsLocal: false
    property bool uploadOverlay: false
    property real uploadProgress: 0
    property string fileName
    property real fileSize: 0
    property string fileUrl
    // Undefined unless the message carries an upload progress.
    property var fileUploadProgress
    property var voiceMessage: ({})
    property string meetingContent
    property string meetingSenderName
    property string cardContent
    property real maxWidth

    signal linkActivated(string link)
    signal quoteTapped()
    signal callRecordTapped()
    signal fileOpenRequested(string url, string name, real size)
    signal mediaTapped()
    signal mergedHistoryTapped()

    objectName: "bubble_" + bubbleKind
    // Which of the bubbles below is made; each has a row only while it is
    // the one, and the bubble takes the size of the one it holds (all sit
    // at the origin).
    readonly property string look: {
        switch (bubbleKind) {
        case "callRecord": return "callRecord"
        case "dice": return "dice"
        case "image":
        case "video": return "media"
        case "sticker": return "sticker"
        case "file": return "file"
        case "voice": return "voice"
        case "mergedHistory": return "mergedHistory"
        // The meetings feature registers its invitation card; without it
        // the card's preview shows as text.
        case "meeting": return FeaturePages.has(FeaturePages.MeetingInvitationCard) ? "meeting" : "framedText"
        case "redPacket": return "redPacket"
        case "transfer": return "transfer"
        case "walletNotice": return "walletNotice"
        case "card": return "card"
        default: return "framedText"
        }
    }
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height

    Repeater {
        model: root.look === "framedText" ? 1 : 0
        delegate: BubbleFrame {
            id: frame
            objectName: "textBubble"
            readonly property bool quote: root.bubbleKind === "replyQuote"
            color: root.bubbleColor !== "" ? root.bubbleColor : AppTheme.otherBubble
            isMe: root.isMe
            uniform: quote
            width: content.width + 28
            height: content.height + 20
            Column {
                id: content
                x: 14; y: 10
                spacing: 0
                ReplyQuoteBlock {
                    visible: frame.quote
                    own: root.isMe
                    replyName: root.replyName
                    replyText: root.replyText
                    maxWidth: root.maxWidth - 28
                    onTapped: root.quoteTapped()
                }
                TextBubbleBody {
                    isMarkdown: root.isMarkdown
                    bodyHtml: root.bodyHtml
                    markdownBlocks: root.markdownBlocks
                    linkUrls: root.linkUrls
                    isMe: root.isMe
                    textColor: root.textColor
                    markdownLinkColor: root.markdownLinkColor
                    maxWidth: root.maxWidth - 28
                    onLinkActivated: function(link) { root.linkActivated(link) }
                }
            }
        }
    }
    Repeater {
        model: root.look === "callRecord" ? 1 : 0
        delegate: CallRecordBubble {
            callValid: root.callValid
            callIsVideo: root.callIsVideo
            callTitle: root.callTitle
            callStatus: root.callStatus
            bubbleColor: root.bubbleColor
            isMe: root.isMe
            onTapped: root.callRecordTapped()
        }
    }
    Repeater {
        model: root.look === "dice" ? 1 : 0
        delegate: DiceBubble { face: root.diceFace; isMe: root.isMe }
    }
    Repeater {
        model: root.look === "media" ? 1 : 0
        delegate: MediaBubble {
            isVideo: root.bubbleKind === "video"
            mediaUrl: root.mediaUrl
            mediaIsLocal: root.mediaIsLocal
            media: root.media
            mediaAspect: root.mediaAspect
            posterUrl: root.posterUrl
            posterIsLocal: root.posterIsLocal
            uploadOverlay: root.uploadOverlay
            uploadProgress: root.uploadProgress
            maxWidth: Math.min(root.maxWidth, 240)
            onTapped: root.mediaTapped()
        }
    }
    Repeater {
        model: root.look === "sticker" ? 1 : 0
        delegate: EncryptedMediaImage {
            objectName: "stickerBubble"
            // Smaller as the text grows, so a sticker stays beside its words.
            readonly property real side: 160 / Math.max(1, AppTextStyles.textScale)
            width: side; height: side
            fillMode: Image.PreserveAspectFit
            media: ({ url: root.mediaUrl })
        }
    }
    Repeater {
        model: root.look === "file" ? 1 : 0
        delegate: FileMessageCard {
            // Only the upload state of the message is read.
            message: root.fileUploadProgress !== undefined ? { uploadProgress: root.fileUploadProgress } : {}
            isMe: root.isMe
            url: root.fileUrl
            name: root.fileName
            size: root.fileSize
            onOpenRequested: function(url, name, size) { root.fileOpenRequested(url, name, size) }
        }
    }
    // A list that reuses its rows hands this bubble another message: the
    // voice bubble reads its message once, so a new row makes it again.
    Repeater {
        model: root.look === "voice" ? [root.rowId] : []
        delegate: VoiceMessageBubble {
            width: root.maxWidth
            message: root.voiceMessage
            isMe: root.isMe
        }
    }
    Repeater {
        model: root.look === "mergedHistory" ? 1 : 0
        delegate: ChatRecordBubble {
            isMe: root.isMe
            messageText: root.messageText
            onTapped: root.mergedHistoryTapped()
        }
    }
    Repeater {
        model: root.look === "meeting" ? 1 : 0
        delegate: Loader {
            objectName: "meetingCardLoader"
            Component.onCompleted: setSource(FeaturePages.urlOf(FeaturePages.MeetingInvitationCard), {
                content: root.meetingContent,
                senderName: root.meetingSenderName,
                isMe: root.isMe
            })
        }
    }
    Repeater {
        model: root.look === "redPacket" ? 1 : 0
        delegate: RedPacketCard { isMe: root.isMe; messageText: root.messageText }
    }
    Repeater {
        model: root.look === "transfer" ? 1 : 0
        delegate: TransferBubble { isMe: root.isMe; messageText: root.messageText }
    }
    Repeater {
        model: root.look === "walletNotice" ? 1 : 0
        delegate: WalletNoticeCard { content: root.cardContent; timeText: root.timeText; maxWidth: root.maxWidth }
    }
    Repeater {
        model: root.look === "card" ? 1 : 0
        delegate: CardBubble { content: root.cardContent }
    }
}
