import QtQuick
import Quorvane.Kit
import Quorvane.Meetings

// The bubble of a meeting invitation: the meeting, who invites, whether it
// still runs (kept up to date), and "立即加入", which joins it.
Rectangle {
    id: card
    objectName: "meetingInvitationCard"
    property string content
    property string senderName
    property bool isMe: false
    property MeetingInvitationCardState cardState: null
    Component.onCompleted: cardState = MeetingPages.cardState(card, content, senderName)
    readonly property bool ended: cardState ? cardState.ended : true
    // A chat holds cards of several meetings: each part is named after its own.
    readonly property string suffix: "_" + (cardState ? cardState.meetingId : "")

    width: 260
    height: column.implicitHeight + 24
    radius: AppRadius.r12
    color: isMe ? AppTheme.accentTint : AppTheme.card
    border.color: AppTheme.border
    border.width: isMe ? 0 : 1

    Column {
        id: column
        x: 14; y: 12
        width: parent.width - 28
        spacing: 8
        Row {
            spacing: 10
            width: parent.width
            Rectangle {
                width: 36; height: 36; radius: AppRadius.r10
                color: AppTheme.accent
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "📹"; font.pixelSize: AppFixedText.glyph18 }
            }
            Column {
                width: parent.width - 46
                Text {
                    objectName: "meetingCardTitle" + card.suffix
                    width: parent.width
                    text: card.cardState ? card.cardState.title : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.body30; font.weight: Font.Medium
                    color: AppTheme.titleText
                }
                Text {
                    visible: card.cardState !== null && card.cardState.code !== ""
                    width: parent.width
                    text: "会议码: " + (card.cardState ? card.cardState.code : "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.caption24
                    color: AppTheme.secondaryText
                }
            }
        }
        Text {
            width: parent.width
            text: card.cardState ? card.cardState.inviteLine : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.bodyText
        }
        Row {
            anchors.right: parent.right
            spacing: 4
            readonly property color tint: card.ended ? AppTheme.secondaryText : AppTheme.success
            Rectangle { width: 6; height: 6; radius: width / 2; color: parent.tint; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                objectName: "meetingCardStatus" + card.suffix
                text: card.ended ? "会议已结束" : "会议中"
                font.pixelSize: AppTextSizes.caption22
                color: parent.tint
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.border }
        Text {
            textFormat: Text.PlainText
            objectName: "meetingCardAction" + card.suffix
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.ended ? "会议已结束" : "立即加入"
            font.pixelSize: AppTextSizes.body28
            color: card.ended ? AppTheme.secondaryText : AppTheme.accent
        }
    }
    MouseArea {
        objectName: "meetingCardTap" + card.suffix
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (card.cardState) card.cardState.tap()
    }
    MeetingPasswordPromptDialog {
        id: prompt
        parent: card.Window.window ? card.Window.window.contentItem : card
    }
    Connections {
        target: card.cardState
        function onPasswordPromptRequested(wrong) { prompt.show(wrong) }
    }
    Connections {
        target: prompt
        function onAnswered(password) { if (card.cardState) card.cardState.providePassword(password) }
        function onCancelled() { if (card.cardState) card.cardState.cancelPassword() }
    }
}
