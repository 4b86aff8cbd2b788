pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// A merged chat history in the list: a 220 px card with the record's title,
// up to three summary lines and the footer "聊天记录"; a tap opens the
// record's viewer.
Rectangle {
    id: root
    objectName: "mergedHistoryBubble"

    property bool isMe: false
    // The record as the message carries it.
    property string messageText
    readonly property var record: MergedHistoryRules.read(messageText)
    signal tapped()

    width: 220
    height: column.implicitHeight + 20
    radius: AppRadius.r12
    color: isMe ? AppTheme.accent : AppTheme.otherBubble

    Column {
        id: column
        x: 12; y: 10
        width: parent.width - 24
        spacing: 0
        Text {
            objectName: "mergedHistoryTitle"
            width: parent.width
            text: root.record.title
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.body28
            font.weight: Font.DemiBold
            color: root.isMe ? AppTheme.onAccent : AppTheme.titleText
            elide: Text.ElideRight
            bottomPadding: 4
        }
        Repeater {
            model: root.record.summary
            Text {
                required property string modelData
                required property int index
                objectName: "mergedHistorySummary" + index
                width: column.width
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.caption24
                color: root.isMe ? AppTheme.onMediaSecondaryText : AppTheme.secondaryText
                elide: Text.ElideRight
                bottomPadding: 3
            }
        }
        Rectangle { width: parent.width; height: 0.5; color: root.isMe ? AppTheme.onMediaFillPressed : AppTheme.border }
        Text {
            textFormat: Text.PlainText
            topPadding: 6
            text: "聊天记录"
            font.pixelSize: AppTextSizes.caption22
            color: root.isMe ? AppTheme.onMediaSecondaryText : AppTheme.secondaryText
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
