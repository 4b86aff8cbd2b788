import QtQuick
import Quorvane.Kit

// The message tab without any conversation once loading has finished.
Column {
    id: root
    objectName: "conversationListEmptyState"

    spacing: 0

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 144; height: 144; radius: width / 2
        color: AppTheme.groupedBackground
        AppIcon {
            anchors.centerIn: parent
            size: 72
            name: "chat"
            color: AppTheme.secondaryText
        }
    }
    Item { width: 1; height: 40 }
    Text {
        textFormat: Text.PlainText
        objectName: "emptyTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "暂无消息"
        font: AppTextStyles.body30
        color: AppTheme.bodyText
    }
    Item { width: 1; height: 12 }
    Text {
        textFormat: Text.PlainText
        objectName: "emptyHint"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "快去添加好友聊天吧"
        font: AppTextStyles.small26
        color: AppTheme.secondaryText
    }
}
