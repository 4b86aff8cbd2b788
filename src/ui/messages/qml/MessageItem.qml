import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// One message of a list: a centred notice (recalled, system notice) or
// the full row with avatar, sender line, bubble and delivery mark. All that
// it shows comes from one row map (the keys are those of MessageListModel's
// row role); gestures leave as signals for the list that hosts it.
Item {
    id: root

    required property var row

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

    readonly property string messageId: row.messageId ?? ""

    readonly property bool isNotice: row.isNotice === true
    readonly property bool isMe: row.isMe === true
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
            text: root.row.noticeText ?? ""
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.caption24
            color: AppTheme.secondaryText
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: !root.isNotice
        color: root.row.rowBackground ?? "transparent"
        Behavior on color { ColorAnimation { duration: 500; easing.type: Easing.OutQuad } }
    }

    // Press feedback: the row shrinks to 92 % towards the sender's side
    // while pressed, and springs back at release or when the hold opens
    // the menu.
    property bool held: false
    readonly property real pressScale: rowArea.pressed && !root.held && root.row.showCheckbox !== true ? 0.92 : 1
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
            visible: root.row.showCheckbox === true
            width: 22; height: 22; radius: AppRadius.r6
            color: root.row.isSelected ? AppTheme.accent : "transparent"
            border.width: root.row.isSelected ? 0 : 2
            border.color: AppTheme.bodyText
            Behavior on color { ColorAnimation { duration: 150 } }
            Image {
                anchors.centerIn: parent
                visible: root.row.isSelected === true
                width: 14; height: 14
                sourceSize: Qt.size(28, 28)
                source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/check.svg"
            }
        }

        AvatarView {
            objectName: root.isMe ? "ownAvatar" : "peerAvatar"
            size: 36
            radius: -1
            name: root.row.avatarName ?? ""
            avatarUrl: root.row.avatarUrl ?? ""
            enabled: root.row.showCheckbox !== true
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
            enabled: root.row.showCheckbox !== true

            Row {
                objectName: "senderLine"
                visible: root.row.showSenderLine === true
                spacing: 0
                bottomPadding: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "mentionMark"
                    visible: root.row.mentionsMe === true
                    text: "@"
                    color: AppTheme.warning
                    font.weight: Font.DemiBold
                    rightPadding: 2
                }
                Rectangle {
                    objectName: "roleBadge"
                    visible: (root.row.roleBadge ?? "") !== ""
                    width: badgeText.implicitWidth + 8
                    height: badgeText.implicitHeight + 2
                    radius: AppRadius.r4
                    color: root.row.roleBadgeColor ?? AppTheme.accent
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        id: badgeText
                        anchors.centerIn: parent
                        text: root.row.roleBadge ?? ""
                        color: AppTheme.onAccent
                        font.pixelSize: AppFixedText.mark9
                        font.weight: Font.Medium
                    }
                }
                Item { width: (root.row.roleBadge ?? "") !== "" ? 4 : 0; height: 1 }
                Text {
                    objectName: "senderName"
                    text: root.row.senderName ?? ""
                    textFormat: Text.PlainText
                    font.pixelSize: AppTextSizes.caption24
                    color: AppTheme.bodyText
                }
            }

            MessageBubble {
                id: bubble
                row: root.row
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
                readByPeer: root.row.statusKind === "read"
                seqId: root.row.seqId ?? 0
                isGroup: root.row.isGroup === true
                groupReadCount: root.row.groupReadCount ?? 0
                sendFailed: root.row.statusKind === "failed"
                clientMessageId: (root.row.clientMessageId ?? "") !== "" ? root.row.clientMessageId : null
                timeText: root.row.timeText ?? null
                onResendRequested: function(id) { root.resendRequested(id) }
            }
        }
    }
}
