import QtQuick
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Media
import Quorvane.Messages

// Chooses the bubble of a row by its kind; every kind without a bubble of
// its own here is drawn as text. It shows only what the row map holds and
// reports taps as signals, so any list can host it.
Loader {
    id: root

    property var row
    property real maxWidth

    signal linkActivated(string link)
    signal quoteTapped()
    signal callRecordTapped()
    signal fileOpenRequested(string url, string name, real size)
    signal mediaTapped()
    signal mergedHistoryTapped()

    objectName: "bubble_" + (row.bubbleKind ?? "")
    // A list that reuses its rows hands this bubble another message: the
    // voice bubble reads its message once, so it is made again.
    readonly property string messageId: row.messageId ?? ""
    onMessageIdChanged: if (row.bubbleKind === "voice" && active) { active = false; active = true }
    sourceComponent: {
        switch (row.bubbleKind) {
        case "callRecord": return callRecord
        case "dice": return dice
        case "image":
        case "video": return media
        case "sticker": return sticker
        case "file": return file
        case "voice": return voice
        case "mergedHistory": return mergedHistory
        // The meetings feature registers its invitation card; without it
        // the card's preview shows as text.
        case "meeting": return FeaturePages.has(FeaturePages.MeetingInvitationCard) ? meeting : framedText
        case "redPacket": return redPacket
        case "transfer": return transfer
        case "walletNotice": return walletNotice
        case "card": return card
        default: return framedText
        }
    }

    Component {
        id: framedText
        BubbleFrame {
            id: frame
            objectName: "textBubble"
            readonly property bool quote: root.row.bubbleKind === "replyQuote"
            color: root.row.bubbleColor ?? AppTheme.otherBubble
            isMe: root.row.isMe === true
            uniform: quote
            width: content.width + 28
            height: content.height + 20
            Column {
                id: content
                x: 14; y: 10
                spacing: 0
                ReplyQuoteBlock {
                    visible: frame.quote
                    row: root.row
                    maxWidth: root.maxWidth - 28
                    onTapped: root.quoteTapped()
                }
                TextBubbleBody {
                    row: root.row
                    maxWidth: root.maxWidth - 28
                    onLinkActivated: function(link) { root.linkActivated(link) }
                }
            }
        }
    }
    Component {
        id: callRecord
        CallRecordBubble {
            row: root.row
            onTapped: root.callRecordTapped()
        }
    }
    Component {
        id: dice
        DiceBubble { row: root.row }
    }
    Component {
        id: media
        MediaBubble {
            row: root.row
            maxWidth: Math.min(root.maxWidth, 240)
            onTapped: root.mediaTapped()
        }
    }
    Component {
        id: sticker
        EncryptedMediaImage {
            objectName: "stickerBubble"
            // Smaller as the text grows, so a sticker stays beside its words.
            readonly property real side: 160 / Math.max(1, AppTextStyles.textScale)
            width: side; height: side
            fillMode: Image.PreserveAspectFit
            media: ({ url: root.row.mediaUrl ?? "" })
        }
    }
    Component {
        id: file
        FileMessageCard {
            // Only the upload state of the message is read.
            message: root.row.fileUploadProgress !== undefined ? { uploadProgress: root.row.fileUploadProgress } : {}
            isMe: root.row.isMe === true
            url: root.row.fileUrl ?? ""
            name: root.row.fileName ?? ""
            size: root.row.fileSize ?? 0
            onOpenRequested: function(url, name, size) { root.fileOpenRequested(url, name, size) }
        }
    }
    Component {
        id: voice
        VoiceMessageBubble {
            width: root.maxWidth
            message: root.row.voiceMessage ?? {}
            isMe: root.row.isMe === true
        }
    }
    Component {
        id: mergedHistory
        ChatRecordBubble {
            row: root.row
            onTapped: root.mergedHistoryTapped()
        }
    }
    Component {
        id: meeting
        Loader {
            objectName: "meetingCardLoader"
            Component.onCompleted: setSource(FeaturePages.urlOf(FeaturePages.MeetingInvitationCard), {
                content: root.row.meetingContent ?? "",
                senderName: root.row.meetingSenderName ?? "",
                isMe: root.row.isMe === true
            })
        }
    }
    Component {
        id: redPacket
        RedPacketCard { row: root.row }
    }
    Component {
        id: transfer
        TransferBubble { row: root.row }
    }
    Component {
        id: walletNotice
        WalletNoticeCard { row: root.row; maxWidth: root.maxWidth }
    }
    Component {
        id: card
        CardBubble { row: root.row }
    }
}
