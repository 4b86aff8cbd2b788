pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Wallet

// "积分消耗": what points are for, and the built-in goods. Redeeming sends
// nothing: every button answers that the goods are out of stock.
Rectangle {
    id: page
    objectName: "pointsRedemptionPage"
    color: AppTheme.pageBackground

    property bool wideLayout: false
    readonly property var goods: WalletPages.goods()

    WalletPageHeader {
        id: header
        visible: !page.wideLayout
        height: visible ? 52 : 0
        title: "积分消耗"
        onBackRequested: DetailPane.closeDetailPage(page)
    }

    Flickable {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: column.height + 60
        clip: true
        Column {
            id: column
            width: Math.min(parent.width - 32, 600)
            x: (parent.width - width) / 2
            y: 16
            spacing: 14

            Rectangle {
                id: usageCard
                width: parent.width
                height: usage.height + 28
                radius: AppRadius.r14
                color: AppTheme.card
                opacity: 0
                NumberAnimation { target: usageCard; property: "opacity"; to: 1; duration: 400; running: true }
                Column {
                    id: usage
                    x: 16; y: 14
                    width: parent.width - 32
                    spacing: 6
                    Text { textFormat: Text.PlainText; text: "积分使用说明"; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600); color: AppTheme.titleText }
                    Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; text: "可兑换精美实物礼品，兑换成功后。请联系客服发货。"; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.bodyText }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "pointsGoodsHeading"
                text: "兑换商品(" + page.goods.length + ")"
                font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600)
                color: AppTheme.titleText
            }
            Repeater {
                model: page.goods
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "pointsGoods" + index
                    width: column.width
                    // The picture's height, or the texts' where a large font
                    // makes them taller.
                    height: Math.max(96, texts.height + 24)
                    radius: AppRadius.r14
                    color: AppTheme.card
                    Rectangle {
                        id: picture
                        x: 12; y: 12; width: 72; height: 72; radius: AppRadius.r10
                        clip: true
                        color: image.status === Image.Loading ? AppTheme.secondaryFill : "transparent"
                        Image {
                            id: image
                            anchors.fill: parent
                            source: card.modelData.imageUrl
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: 144; sourceSize.height: 144
                            asynchronous: true
                        }
                    }
                    Column {
                        id: texts
                        objectName: "pointsGoodsTexts" + card.index
                        anchors { left: picture.right; leftMargin: 12; right: redeem.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        Text { textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; text: card.modelData.name; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 500); color: AppTheme.titleText }
                        Text { textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; text: card.modelData.dateText; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.secondaryText }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "pointsPrice" + card.index
                            width: parent.width
                            elide: Text.ElideRight
                            text: String(card.modelData.points)
                            font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 700)
                            color: AppTheme.danger
                        }
                    }
                    Rectangle {
                        id: redeem
                        objectName: "pointsRedeem" + card.index
                        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        width: 64; height: 30; radius: AppRadius.r15
                        color: AppTheme.accent
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "兑换"; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, 500); color: AppTheme.onAccent }
                        MouseArea { anchors.fill: parent; onClicked: notice.show() }
                    }
                }
            }
        }
    }

    Rectangle {
        id: notice
        objectName: "pointsOutOfStock"
        visible: false
        anchors { bottom: parent.bottom; bottomMargin: 24; horizontalCenter: parent.horizontalCenter }
        width: noticeText.width + 32; height: 40; radius: AppRadius.r10
        color: AppTheme.toastFill
        function show() { visible = true; hide.restart() }
        Text { textFormat: Text.PlainText; id: noticeText; anchors.centerIn: parent; text: "当前暂无库存，请联系客服！"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.onAccent }
        Timer { id: hide; interval: 4000; onTriggered: notice.visible = false }
    }
}
