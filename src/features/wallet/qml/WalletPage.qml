pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Wallet

// "钱包": the points balance with its mask, the frozen points, the bills
// and the payment password. Pulled down, it reads the balance again.
Rectangle {
    id: page
    objectName: "walletPage"
    color: AppTheme.pageBackground

    // Opened as the root of the detail pane on wide layouts: no back arrow.
    property bool openedWide: false
    readonly property bool masked: !walletState.balanceVisible

    WalletPageState { id: walletState }
    Component.onCompleted: walletState.start()

    function openPage(file, properties) {
        const component = Qt.createComponent(Qt.resolvedUrl(file))
        if (component.status !== Component.Ready)
            return
        const made = component.createObject(null, properties)
        if (made !== null)
            DetailPane.pushDetailPage(page, made)
        return made
    }
    function openPasswordPage() {
        const refusal = walletState.passwordPageRefusal()
        if (refusal !== "") {
            AppToast.show(refusal)
            return
        }
        const pad = openPage("PaymentPasswordPage.qml", { hasPaymentPassword: walletState.hasPaymentPassword })
        if (pad)
            pad.passwordSet.connect(walletState.paymentPasswordSet)
    }

    WalletPageHeader {
        id: header
        title: "钱包"
        showBack: !page.openedWide
        actionName: "walletGearButton"
        actionLabel: "⚙"
        onBackRequested: DetailPane.closeDetailPage(page)
        onActionTapped: page.openPasswordPage()
    }

    Flickable {
        id: flick
        objectName: "walletScroll"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: column.height + 40
        clip: true
        onDragEnded: if (contentY < -60) walletState.loadBalance()

        Column {
            id: column
            width: Math.min(flick.width - 32, LayoutModes.isWide(page.width) ? 500 : flick.width - 32)
            x: (flick.width - width) / 2
            y: 16
            spacing: 16

            Rectangle {
                id: balanceCard
                width: parent.width
                height: 150
                radius: AppRadius.r16
                color: AppTheme.accentCard
                opacity: 0
                NumberAnimation { target: balanceCard; property: "opacity"; to: 1; duration: 500; running: true }
                Row {
                    x: 20; y: 20
                    spacing: 8
                    Text { textFormat: Text.PlainText; text: "总资产 (积分)"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.onAccentMuted }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "walletEyeButton"
                        text: page.masked ? "◡" : "◉"
                        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                        color: AppTheme.onAccent
                        MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: walletState.toggleBalanceVisible() }
                    }
                }
                BusyIndicator {
                    objectName: "walletLoading"
                    visible: walletState.loading
                    running: visible
                    x: 20; y: 52
                    width: 36; height: 36
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "walletBalanceText"
                    visible: !walletState.loading
                    x: 20; y: 50
                    text: page.masked ? "****" : walletState.balanceText
                    font: AppTextStyles.fontAtScale(34, AppTextStyles.textScale, 700)
                    color: AppTheme.onAccent
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "walletFrozenText"
                    visible: !walletState.loading && walletState.hasFrozenBalance
                    x: 20; y: 106
                    text: page.masked ? "****" : "冻结中: " + walletState.frozenText + " 积分（审核中）"
                    font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                    color: AppTheme.warning
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 48
                Repeater {
                    model: [
                        { name: "walletBillsButton", label: "账单", glyph: "◷" },
                        { name: "walletMoreButton", label: "更多", glyph: "⋯" }
                    ]
                    delegate: Column {
                        id: shortcut
                        required property var modelData
                        required property int index
                        objectName: modelData.name
                        spacing: 6
                        opacity: 0
                        scale: 0.8
                        SequentialAnimation {
                            running: true
                            PauseAnimation { duration: 120 + shortcut.index * 60 }
                            ParallelAnimation {
                                NumberAnimation { target: shortcut; property: "opacity"; to: 1; duration: 300 }
                                NumberAnimation { target: shortcut; property: "scale"; to: 1; duration: 300 }
                            }
                        }
                        Rectangle {
                            width: 56; height: 56; radius: width / 2
                            color: AppTheme.card
                            anchors.horizontalCenter: parent.horizontalCenter
                            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: shortcut.modelData.glyph; font: AppTextStyles.fontAtScale(22, AppTextStyles.textScale); color: AppTheme.accent }
                        }
                        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: shortcut.modelData.label; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.titleText }
                        TapHandler {
                            onTapped: {
                                if (shortcut.index === 0)
                                    page.openPage("BillsPage.qml", {})
                                else
                                    moreSheet.open()
                            }
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                // The points' two lines grow with the text size: so does the card.
                height: Math.max(100, assetRow.y + assetRow.height + 14)
                radius: AppRadius.r16
                color: AppTheme.card
                Text { textFormat: Text.PlainText; x: 16; y: 14; text: "资产"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600); color: AppTheme.titleText }
                Row {
                    id: assetRow
                    x: 16; y: 52
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: "★"; font: AppTextStyles.fontAtScale(20, AppTextStyles.textScale); color: AppTheme.warning }
                    Column {
                        Text { textFormat: Text.PlainText; text: "积分"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.titleText }
                        Text { textFormat: Text.PlainText; text: "Points"; font: AppTextStyles.fontAtScale(11, AppTextStyles.textScale); color: AppTheme.secondaryText }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "walletAssetsAmount"
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter; verticalCenterOffset: 16 }
                    text: page.masked ? "****" : walletState.balanceText
                    font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 600)
                    color: AppTheme.titleText
                }
            }
        }
    }

    Popup {
        id: moreSheet
        objectName: "walletMoreSheet"
        parent: T.Overlay.overlay
        modal: true
        width: parent ? parent.width : 0
        y: parent ? parent.height - height : 0
        padding: 0
        background: Rectangle { color: AppTheme.card; radius: AppRadius.r12 }
        Column {
            width: moreSheet.width
            ActionSheetRow {
                objectName: "walletMenuPassword"
                icon: "filter"
                label: walletState.passwordMenuTitle
                onTapped: { moreSheet.close(); page.openPasswordPage() }
            }
            ActionSheetRow {
                objectName: "walletMenuHelp"
                icon: "search"
                label: "钱包帮助"
                onTapped: { moreSheet.close(); AppToast.show("如有问题请联系客服", AppToast.Info) }
            }
            ActionSheetRow {
                objectName: "walletMenuAbout"
                icon: "sparkle"
                label: "关于钱包"
                onTapped: { moreSheet.close(); aboutDialog.open() }
            }
            Rectangle { width: parent.width; height: 8; color: AppTheme.pageBackground }
            ActionSheetRow { objectName: "walletMenuCancel"; label: "取消"; onTapped: moreSheet.close() }
        }
    }

    AppDialog {
        id: aboutDialog
        objectName: "walletAboutDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "关于钱包"
        Text {
            textFormat: Text.PlainText
            width: 260
            wrapMode: Text.Wrap
            text: "积分钱包 v1.0\n用于管理您的积分资产，支持转账、红包等功能。"
            font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
            color: AppTheme.titleText
        }
        footer: Item {
            implicitHeight: 48
            Text {
                textFormat: Text.PlainText
                objectName: "walletAboutOk"
                anchors.centerIn: parent
                text: "知道了"
                font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600)
                color: AppTheme.accent
                MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: aboutDialog.close() }
            }
        }
    }
}
