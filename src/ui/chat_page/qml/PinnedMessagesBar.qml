pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// The messages pinned in the conversation, under the header. Collapsed:
// the first one ("置顶消息", or "N条置顶消息" with a down arrow when there
// are several; a tap opens it, or expands the list). Expanded: a header
// that collapses and one row per pinned message. Takes no room when
// nothing is pinned.
Rectangle {
    id: root
    objectName: "pinnedMessagesBar"

    property var pinned: []
    property bool canUnpin: false
    property bool expanded: false

    signal openRequested(var entry)
    signal unpinRequested(string messageId)

    readonly property int count: pinned.length
    readonly property var first: count > 0 ? pinned[0] : ({})
    // The size animation has reached the content's height.
    readonly property bool settled: height === (count > 0 ? column.implicitHeight : 0)

    visible: count > 0
    height: count > 0 ? column.implicitHeight : 0
    clip: true
    color: AppTheme.headerBackground
    Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: AppTheme.hairline
    }

    Column {
        id: column
        width: parent.width

        Item {
            objectName: "pinnedCollapsedRow"
            visible: !root.expanded
            width: parent.width
            height: visible ? 52 : 0
            Rectangle { x: 12; y: 10; width: 3; height: 32; radius: AppRadius.bar; color: AppTheme.messageAccent }
            Text { textFormat: Text.PlainText; x: 22; anchors.verticalCenter: parent.verticalCenter; text: "📌"; font.pixelSize: AppFixedText.glyph14; color: AppTheme.messageAccent }
            Column {
                x: 44
                width: parent.width - 44 - 44
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    objectName: "pinnedTitle"
                    text: root.count < 2 ? "置顶消息" : root.count + "条置顶消息"
                    font.pixelSize: AppTextSizes.small26
                    font.weight: Font.DemiBold
                    color: AppTheme.messageAccent
                }
                Text {
                    objectName: "pinnedPreview"
                    width: parent.width
                    text: ChatViewRules.pinnedPreviewText(root.first)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: AppTextSizes.small26
                    color: AppTheme.titleText
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (root.count < 2) root.openRequested(root.first)
                    else root.expanded = true
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: root.count < 2 ? "pinnedUnpin" : "pinnedExpandArrow"
                visible: root.count >= 2 || root.canUnpin
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                text: root.count < 2 ? "✕" : "⌄"
                font.pixelSize: AppTextSizes.body32
                color: AppTheme.secondaryText
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    enabled: root.count < 2
                    onClicked: root.unpinRequested(String(root.first.messageId ?? ""))
                }
            }
        }

        Item {
            objectName: "pinnedExpandedHeader"
            visible: root.expanded
            width: parent.width
            height: visible ? 40 : 0
            Text { textFormat: Text.PlainText; x: 22; anchors.verticalCenter: parent.verticalCenter; text: "📌  " + root.count + "条置顶消息"; font.pixelSize: AppTextSizes.small26; font.weight: Font.DemiBold; color: AppTheme.messageAccent }
            Text { textFormat: Text.PlainText; anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter } text: "⌃"; font.pixelSize: AppFixedText.glyph16; color: AppTheme.secondaryText }
            MouseArea { anchors.fill: parent; onClicked: root.expanded = false }
        }

        // By count, so that a new list of the same length keeps the rows.
        Repeater {
            model: root.expanded ? root.count : 0
            delegate: Item {
                id: entryRow
                required property int index
                readonly property var modelData: root.pinned[index] ?? ({})
                objectName: "pinnedEntry_" + index
                width: column.width
                height: 48
                Rectangle {
                    visible: entryRow.index > 0
                    x: 30; width: parent.width - 30; height: 0.5
                    color: AppTheme.hairline
                }
                Rectangle { x: 12; y: 8; width: 3; height: 32; radius: AppRadius.bar; color: AppTheme.messageAccent }
                Column {
                    x: 24
                    width: parent.width - 24 - 44
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: String(entryRow.modelData.senderName ?? "")
                        textFormat: Text.PlainText
                        font.pixelSize: AppTextSizes.caption24
                        font.weight: Font.Medium
                        color: AppTheme.messageAccent
                    }
                    Text {
                        width: parent.width
                        text: ChatViewRules.pinnedPreviewText(entryRow.modelData)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: AppTextSizes.small26
                        color: AppTheme.titleText
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        root.openRequested(entryRow.modelData)
                        root.expanded = false
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "pinnedEntryUnpin"
                    visible: root.canUnpin
                    anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                    text: "✕"
                    font.pixelSize: AppFixedText.glyph16
                    color: AppTheme.secondaryText
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        onClicked: root.unpinRequested(String(entryRow.modelData.messageId ?? ""))
                    }
                }
            }
        }
    }
}
