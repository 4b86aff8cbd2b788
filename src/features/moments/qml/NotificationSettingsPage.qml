import QtQuick
import Quorvane.Kit
import Quorvane.Moments

// "通知设置": desktop notifications follow the system's settings.
Rectangle {
    id: page
    objectName: "notificationSettingsPage"
    color: AppTheme.pageBackground
    property bool openedWide: false

    MomentsPageHeader {
        id: header
        width: parent.width
        title: "通知设置"
        showBack: !page.openedWide
        onBack: DetailPane.closeDetailPage(page)
    }
    Rectangle {
        anchors { top: header.bottom; topMargin: 16; left: parent.left; leftMargin: 16; right: parent.right; rightMargin: 16 }
        height: lines.height + 32
        radius: AppRadius.r12
        color: AppTheme.card
        Column {
            id: lines
            x: 16; y: 16
            width: parent.width - 32
            spacing: 6
            Text { textFormat: Text.PlainText; text: "桌面端通知跟随系统设置"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText }
            Text { textFormat: Text.PlainText; text: "请在系统设置中管理通知权限"; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.secondaryText }
        }
    }
}
