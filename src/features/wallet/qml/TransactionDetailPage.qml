import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Wallet

// One deposit or withdrawal: amount, status, when it started, the chain
// hash and address (copyable), what happens next, and the explorer link.
Rectangle {
    id: page
    objectName: "transactionDetailPage"
    color: AppTheme.pageBackground

    property var transaction: ({})
    readonly property var texts: WalletPages.detailTexts(page.transaction)

    WalletPageHeader {
        id: header
        title: page.texts.title
        onBackRequested: DetailPane.closeDetailPage(page)
    }

    component DetailRow: Item {
        id: row
        property string label
        property string value
        property bool mono: false
        property bool copyable: false
        property bool divider: true
        width: parent ? parent.width : 0
        height: Math.max(48, valueText.implicitHeight + 24)
        Text { textFormat: Text.PlainText; id: labelText; x: 16; width: Math.max(80, implicitWidth); anchors.verticalCenter: parent.verticalCenter; text: row.label; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.secondaryText }
        Text {
            id: valueText
            anchors { left: labelText.right; leftMargin: 8; right: copy.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: row.value
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font.family: row.mono ? "monospace" : AppTextStyles.fontAtScale(14, AppTextStyles.textScale).family
            font.pixelSize: AppTextSizes.body28
            color: AppTheme.titleText
        }
        Item {
            id: copy
            objectName: row.copyable ? "copy_" + row.label : ""
            visible: row.copyable
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: visible ? 40 : 8; height: 40
            AppIcon { anchors.centerIn: parent; name: "copy"; size: 16; color: AppTheme.accent }
            MouseArea { anchors.fill: parent; enabled: row.copyable; onClicked: WalletPages.copyValue(row.value, row.label) }
        }
        Rectangle { visible: row.divider; anchors.bottom: parent.bottom; x: 16; width: parent.width - 32; height: 0.5; color: AppTheme.divider }
    }

    Flickable {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: column.height + 32
        clip: true
        Column {
            id: column
            width: Math.min(parent.width - 32, 500)
            x: (parent.width - width) / 2
            y: 16
            spacing: 16

            Rectangle {
                width: parent.width
                // Tall enough for the amount and the status at any text size.
                height: Math.max(170, amount.y + amount.height + 8 + statusPill.height + 14)
                radius: AppRadius.r16
                color: AppTheme.card
                Rectangle {
                    id: iconBox
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 16; width: 56; height: 56
                    radius: AppRadii.radius14
                    color: AppTheme.accentSoft
                    AppIcon { anchors.centerIn: parent; name: page.texts.deposit ? "download" : "upload"; size: 28; color: AppTheme.accent }
                }
                Text {
                    id: amount
                    textFormat: Text.PlainText
                    objectName: "detailAmount"
                    anchors { horizontalCenter: parent.horizontalCenter; top: iconBox.bottom; topMargin: 10 }
                    text: page.texts.amountText
                    font: AppTextStyles.fontAtScale(26, AppTextStyles.textScale, 700)
                    color: AppTheme.titleText
                }
                Rectangle {
                    id: statusPill
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 14 }
                    width: status.width + 24; height: Math.max(26, status.implicitHeight + 4); radius: height / 2
                    color: "#1F" + page.texts.statusColor.substring(1)
                    Text {
                        textFormat: Text.PlainText
                        id: status
                        objectName: "detailStatus"
                        anchors.centerIn: parent
                        text: ({ clock: "◷ ", check: "✓ ", cross: "✕ ", info: "ⓘ " })[page.texts.statusIcon] + page.texts.statusWord
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, 500)
                        color: page.texts.statusColor
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: rows.height
                radius: AppRadius.r16
                color: AppTheme.card
                Column {
                    id: rows
                    width: parent.width
                    DetailRow { label: "交易类型"; value: page.texts.kindLabel }
                    DetailRow { objectName: "detailCreated"; label: "发起时间"; value: page.texts.createdText }
                    DetailRow { label: "金额"; value: page.texts.amountText; divider: page.texts.txHash !== "" || page.texts.address !== "" }
                    DetailRow {
                        visible: page.texts.txHash !== ""
                        label: "交易 Hash"; value: page.texts.txHash; mono: true; copyable: true
                        divider: page.texts.address !== ""
                    }
                    DetailRow {
                        visible: page.texts.address !== ""
                        label: page.texts.addressLabel; value: page.texts.address; mono: true; copyable: true; divider: false
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: note.implicitHeight + 28
                radius: AppRadius.r12
                color: "#0F" + page.texts.statusColor.substring(1)
                border.width: 1
                border.color: "#4D" + page.texts.statusColor.substring(1)
                Text {
                    id: note
                    objectName: "detailNote"
                    x: 14; y: 14
                    width: parent.width - 28
                    text: page.texts.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.5
                    font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                    color: page.texts.statusColor
                }
            }

            Rectangle {
                objectName: "detailExplorerButton"
                visible: page.texts.txHash !== ""
                width: parent.width
                height: 46
                radius: AppRadius.r10
                color: AppTheme.accent
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "⇱ 在区块链浏览器中查看"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 500); color: AppTheme.onAccent }
                MouseArea { anchors.fill: parent; onClicked: WalletPages.openExplorer(page.texts.txHash) }
            }
        }
    }
}
