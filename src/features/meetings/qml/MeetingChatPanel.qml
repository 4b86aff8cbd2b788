pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Meetings
import Quorvane.Kit

// The meeting's chat: the lines so far, which follow the end as new ones
// come, and the input line. Opening it clears the unread count.
Rectangle {
    id: panel
    objectName: "meetingChatPanel"
    property string meetingId
    color: AppTheme.stagePanel
    radius: AppRadius.r16

    MeetingChatPanelState {
        id: chatState
        meetingId: panel.meetingId
        Component.onCompleted: open()
    }

    MouseArea { anchors.fill: parent }
    Rectangle { anchors.horizontalCenter: parent.horizontalCenter; y: 8; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.onMediaFillPressed }
    Text {
        textFormat: Text.PlainText
        id: title
        objectName: "meetingChatTitle"
        x: 16; y: 20
        text: "会议聊天"
        font.pixelSize: AppTextSizes.body30; font.weight: Font.DemiBold
        color: AppTheme.onAccent
    }
    // How many lines there are, following the list.
    Text {
        textFormat: Text.PlainText
        objectName: "meetingChatCount"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: title.verticalCenter }
        text: list.count + " 条消息"
        font.pixelSize: AppTextSizes.caption24
        color: AppTheme.onMediaTertiaryText
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: title.bottom; topMargin: 4 }
        height: 1
        color: AppTheme.onMediaBorder
    }

    ListView {
        id: list
        objectName: "meetingChatList"
        anchors { left: parent.left; right: parent.right; top: title.bottom; topMargin: 8; bottom: inputRow.top; bottomMargin: 8; leftMargin: 16; rightMargin: 16 }
        clip: true
        spacing: 4
        model: chatState.service.messages
        delegate: MeetingChatBubble {
            width: ListView.view.width
            mine: chatState.knowsMyUserId && chatState.myUserId === senderId
        }
        // Once the new row is laid out, so that the end is where it now is.
        onCountChanged: followEndLater.restart()
        Timer { id: followEndLater; interval: 0; onTriggered: list.followEnd() }
        Component.onCompleted: positionViewAtEnd()
        function followEnd() {
            const end = Math.max(originY, originY + contentHeight - height)
            if (contentY === end) return
            scrollToEnd.to = end
            scrollToEnd.restart()
        }
        NumberAnimation { id: scrollToEnd; target: list; property: "contentY"; duration: 200; easing.type: Easing.OutQuad }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "meetingChatEmpty"
        anchors.centerIn: list
        visible: list.count === 0
        text: "暂无消息"
        font.pixelSize: AppTextSizes.small26
        color: AppTheme.onMediaTertiaryText
    }

    Row {
        id: inputRow
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        spacing: 8
        ScrollView {
            width: parent.width - sendButton.width - parent.spacing
            height: Math.min(Math.max(input.implicitHeight, 40), 76)
            TextArea {
                id: input
                objectName: "meetingChatInput"
                placeholderText: "发送消息..."
                placeholderTextColor: AppTheme.onMediaTertiaryText
                color: AppTheme.onAccent
                wrapMode: TextArea.Wrap
                font.pixelSize: AppTextSizes.body28
                background: Rectangle { radius: AppRadius.r18; color: AppTheme.onMediaFill }
                onTextChanged: if (length > 200) remove(200, length)
                Keys.onReturnPressed: function(event) { event.accepted = true; panel.send() }
                Keys.onEnterPressed: function(event) { event.accepted = true; panel.send() }
            }
        }
        Rectangle {
            id: sendButton
            objectName: "meetingChatSend"
            anchors.bottom: parent.bottom
            width: 40; height: 40; radius: width / 2
            color: AppTheme.accent
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "↑"; font.pixelSize: AppFixedText.glyph18; font.weight: Font.Bold; color: AppTheme.onAccent }
            MouseArea { anchors.fill: parent; onClicked: panel.send() }
        }
    }

    function send() {
        if (!chatState.submit(input.text))
            return
        input.text = ""
        input.focus = false
    }
}
