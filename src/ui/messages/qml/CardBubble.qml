import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// A personal or group card: avatar, name, title and company, and the kind.
// The row's own tap opens the card's profile.
Rectangle {
    id: bubble
    objectName: "cardBubble"

    // The card's content as the message carries it.
    property string content
    readonly property var view: WalletBubbles.cardView(bubble.content)

    width: 220
    height: 96
    radius: AppRadius.r16
    color: AppTheme.card
    border.width: 0.5
    border.color: AppTheme.border

    AvatarView {
        id: avatar
        x: 14; y: 12
        size: 40
        radius: AppRadius.r12
        name: bubble.view.name
        avatarUrl: bubble.view.avatarUrl
    }
    Column {
        anchors { left: avatar.right; leftMargin: 10; right: parent.right; rightMargin: 14; verticalCenter: avatar.verticalCenter }
        spacing: 2
        Text { objectName: "cardBubbleName"; width: parent.width; text: bubble.view.name; textFormat: Text.PlainText; elide: Text.ElideRight; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600); color: AppTheme.titleText }
        Text { visible: text !== ""; width: parent.width; text: bubble.view.subtitle; textFormat: Text.PlainText; elide: Text.ElideRight; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.secondaryText }
    }
    Rectangle { x: 14; y: 64; width: parent.width - 28; height: 0.5; color: AppTheme.border }
    Text { textFormat: Text.PlainText; objectName: "cardBubbleFooter"; x: 14; y: 72; text: bubble.view.footer; font: AppTextStyles.fontAtScale(11, AppTextStyles.textScale); color: AppTheme.secondaryText }
}
