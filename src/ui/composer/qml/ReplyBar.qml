import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// The quoted message above the input: who wrote it and a one-line
// preview; the close control drops the quote.
//   replyTarget   the quoted ChatMessage map (the bar shows only while set)
//   members, myUserId, conversation   for the sender's name
Rectangle {
    id: root
    objectName: "replyBar"

    property var replyTarget: null
    property var members: ({})
    property string myUserId
    property var conversation: ({})

    signal cancelRequested()

    readonly property bool shown: replyTarget !== null && replyTarget !== undefined
    visible: shown
    implicitHeight: shown ? 48 : 0
    height: implicitHeight
    color: AppTheme.inputFill

    Rectangle {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 3; height: 32; radius: AppRadius.r4
        color: AppTheme.accent
    }
    Column {
        x: 24
        width: parent.width - x - 44
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "replySenderName"
            width: parent.width
            text: root.shown ? ChatViewRules.replySenderName(root.replyTarget, root.members, root.myUserId, root.conversation) : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTextSizes.small26
            font.weight: Font.DemiBold
            color: AppTheme.accent
        }
        Text {
            objectName: "replyPreviewText"
            width: parent.width
            text: root.shown ? ChatViewRules.replyPreviewText(root.replyTarget) : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTextSizes.caption24
            color: AppTheme.secondaryText
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "replyCancel"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: "✕"
        font.pixelSize: AppFixedText.glyph14
        color: AppTheme.secondaryText
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            onClicked: root.cancelRequested()
        }
    }
}
