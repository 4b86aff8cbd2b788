import QtQuick
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Messages

// A wallet notice: title, signed amount and detail; deposits and
// withdrawals open their transaction's detail page.
Rectangle {
    id: bubble
    objectName: "walletNoticeBubble"

    // The notice as the message carries it, and the row's time.
    property string content
    property string timeText
    property real maxWidth: 260
    readonly property var view: WalletBubbles.noticeView(bubble.content, bubble.timeText)

    width: Math.min(maxWidth, 280)
    height: column.height + 24
    radius: AppRadius.r12
    color: AppTheme.card
    border.width: 0.5
    border.color: AppTheme.border

    function openDetail() {
        const url = FeaturePages.urlOf(FeaturePages.TransactionDetail)
        const component = String(url) !== "" ? Qt.createComponent(url) : null
        if (component === null || component.status !== Component.Ready)
            return
        const page = component.createObject(null, { transaction: WalletBubbles.noticeTransaction(bubble.view.notice) })
        if (page !== null)
            DetailPane.pushDetailPage(bubble, page)
    }

    Column {
        id: column
        x: 14; y: 12
        width: parent.width - 28
        spacing: 8
        Text { width: parent.width; text: bubble.view.title; textFormat: Text.PlainText; elide: Text.ElideRight; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600); color: AppTheme.titleText }
        Rectangle { width: parent.width; height: 0.5; color: AppTheme.border }
        Text { objectName: "walletNoticeAmount"; visible: text !== ""; text: bubble.view.amountLine; textFormat: Text.PlainText; font: AppTextStyles.fontAtScale(22, AppTextStyles.textScale, 700); color: AppTheme.titleText }
        Text { visible: text !== ""; width: parent.width; wrapMode: Text.Wrap; text: bubble.view.detail; textFormat: Text.PlainText; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.secondaryText }
        Text {
            objectName: "walletNoticeFooter"
            anchors.right: parent.right
            text: bubble.view.footer
            textFormat: Text.PlainText
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
            color: bubble.view.opensDetail ? AppTheme.accent : AppTheme.secondaryText
        }
    }
    MouseArea { anchors.fill: parent; enabled: bubble.view.opensDetail; onClicked: bubble.openDetail() }
}
