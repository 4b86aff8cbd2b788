import QtQuick
import Quorvane.Kit
import Quorvane.Meetings

// One meeting of the history, drawn from the item as the server sent it:
// its kind, title, creator, head count, time and whether it still runs.
// Only a running meeting's card reacts to a tap.
Rectangle {
    id: card
    property var item: ({})
    signal tapped()

    readonly property bool inProgress: item.status !== undefined && item.status !== null && Math.trunc(Number(item.status)) === 0
    readonly property bool isLive: item.type !== undefined && Math.trunc(Number(item.type)) === 1
    readonly property int participants: item.participantCount !== undefined ? Math.trunc(Number(item.participantCount)) : 0
    readonly property string detailLine: (item.creatorName ?? "") + "  " + participants + "人参与  "
                                         + MeetingPages.cardTime(item.createdAt !== undefined ? Number(item.createdAt) : 0)

    implicitHeight: 68
    radius: AppRadius.r12
    color: area.pressed && card.inProgress ? AppTheme.otherBubble : AppTheme.card

    Row {
        anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter; right: badge.left; rightMargin: 8 }
        Column {
            width: parent.width
            spacing: 4
            Row {
                spacing: 6
                width: parent.width
                Rectangle {
                    objectName: "meetingTypeBadge"
                    readonly property color tint: card.isLive ? AppTheme.danger : AppTheme.accent
                    width: typeText.implicitWidth + 12; height: 20; radius: height / 2
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                    Text {
                        textFormat: Text.PlainText
                        id: typeText
                        anchors.centerIn: parent
                        text: card.isLive ? "直播" : "会议"
                        font.pixelSize: AppTextSizes.caption22; font.weight: Font.Medium
                        color: parent.tint
                    }
                }
                Text {
                    width: parent.width - 60
                    text: card.item.title !== undefined ? String(card.item.title) : "未命名会议"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.body30; font.weight: Font.Medium
                    color: AppTheme.titleText
                }
            }
            Text {
                width: parent.width
                text: card.detailLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: AppTextSizes.caption22
                color: AppTheme.secondaryText
            }
        }
    }
    Row {
        id: badge
        objectName: "meetingStatusBadge"
        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        spacing: 4
        readonly property color tint: card.inProgress ? AppTheme.success : AppTheme.secondaryText
        Rectangle { width: 6; height: 6; radius: width / 2; color: badge.tint; anchors.verticalCenter: parent.verticalCenter }
        Text { textFormat: Text.PlainText; text: card.inProgress ? "进行中" : "已结束"; font.pixelSize: AppTextSizes.caption22; color: badge.tint }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: card.inProgress
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.tapped()
    }
}
