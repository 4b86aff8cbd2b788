import QtQuick
import Quorvane.Kit

// A conversation without messages.
Item {
    objectName: "empty_state"

    Column {
        anchors.centerIn: parent
        spacing: 12
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72; height: 72; radius: width / 2
            color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.08)
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "💬"
                font.pixelSize: AppFixedText.glyph30
                opacity: 0.4
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "暂无消息"
            font.pixelSize: AppTextSizes.body32
            color: AppTheme.titleText
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "发送一条消息开始聊天吧"
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.secondaryText
        }
    }
}
