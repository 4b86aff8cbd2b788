import QtQuick
import Quorvane.Messages

// Chooses the bubble of a row by its kind; every kind without a bubble of
// its own here is drawn as text.
Loader {
    id: root

    property var row
    property int rowIndex
    property MessageListModel listModel
    property real maxWidth

    objectName: "bubble_" + (row.bubbleKind ?? "")
    sourceComponent: {
        switch (row.bubbleKind) {
        case "callRecord": return callRecord
        case "dice": return dice
        case "image":
        case "video": return media
        default: return framedText
        }
    }

    Component {
        id: framedText
        BubbleFrame {
            id: frame
            objectName: "textBubble"
            readonly property bool quote: root.row.bubbleKind === "replyQuote"
            color: root.row.bubbleColor ?? "#F0F2F8"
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
                    onTapped: root.listModel.tapQuote(root.rowIndex)
                }
                TextBubbleBody {
                    row: root.row
                    maxWidth: root.maxWidth - 28
                    listModel: root.listModel
                }
            }
        }
    }
    Component {
        id: callRecord
        CallRecordBubble {
            row: root.row
            onTapped: root.listModel.tapCallRecord(root.rowIndex)
        }
    }
    Component {
        id: dice
        DiceBubble { row: root.row }
    }
    Component {
        id: media
        MediaBubble { row: root.row; maxWidth: Math.min(root.maxWidth, 240) }
    }
}
