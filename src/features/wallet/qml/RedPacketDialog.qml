import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Wallet

// One red packet over the chat: who sent it, whether it can still be
// opened, the "开" button, and who got how much. A tap outside or the close
// button closes it; the opener destroys it then.
Popup {
    id: dialog
    objectName: "redPacketDialog"

    property string redPacketId
    property bool isMine: false

    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 300
    height: Math.min(dialogState.showClaimers ? 500 : 340, body.implicitHeight + 40)
    padding: 0
    background: Rectangle { radius: AppRadius.r16; color: AppTheme.danger }

    RedPacketDialogState {
        id: dialogState
        redPacketId: dialog.redPacketId
        isMine: dialog.isMine
        onToast: function(text) { AppToast.show(text, AppToast.Error) }
    }
    onOpened: dialogState.start()

    Item {
        objectName: "redPacketClose"
        anchors { top: parent.top; right: parent.right }
        width: 40; height: 40
        z: 1
        AppIcon { anchors.centerIn: parent; name: "close"; size: 16; color: AppTheme.redPacketText }
        MouseArea { anchors.fill: parent; onClicked: dialog.close() }
    }

    Column {
        id: body
        width: parent.width
        topPadding: 24
        spacing: 10

        Rectangle {
            id: coin
            anchors.horizontalCenter: parent.horizontalCenter
            // Round, and big enough for its mark at any text size.
            width: Math.max(64, coinMark.implicitHeight + 8); height: width; radius: width / 2
            color: AppTheme.redPacketGold
            scale: 0.5
            NumberAnimation { target: coin; property: "scale"; to: 1; duration: 400; easing.type: Easing.Bezier; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]; running: true }
            Text { id: coinMark; textFormat: Text.PlainText; anchors.centerIn: parent; text: "¥"; font: AppTextStyles.fontAtScale(30, AppTextStyles.textScale, 700); color: AppTheme.danger }
        }
        Text {
            objectName: "redPacketSender"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: dialogState.senderName
            textFormat: Text.PlainText
            font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600)
            color: AppTheme.redPacketText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialogState.greeting
            textFormat: Text.PlainText
            font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
            color: AppTheme.onAccent
        }

        Item {
            width: parent.width
            height: 90
            Column {
                anchors.centerIn: parent
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "redPacketAmountText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: text !== ""
                    text: dialogState.amountText
                    font: AppTextStyles.fontAtScale(28, AppTextStyles.textScale, 700)
                    color: AppTheme.redPacketText
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "redPacketStatusText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: text !== ""
                    text: dialogState.statusText
                    font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                    color: AppTheme.onAccent
                }
            }
            BusyIndicator {
                objectName: "redPacketLoading"
                anchors.centerIn: parent
                visible: dialogState.statusKind === "loading"
                running: visible
                width: 36; height: 36
            }
            Rectangle {
                id: openButton
                objectName: "redPacketOpenButton"
                visible: dialogState.statusKind === "open"
                anchors.centerIn: parent
                width: 72; height: 72; radius: width / 2
                color: AppTheme.redPacketGold
                scale: 0.8
                NumberAnimation { target: openButton; property: "scale"; running: openButton.visible; to: 1; duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] }
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: !dialogState.claiming; text: "开"; font: AppTextStyles.fontAtScale(26, AppTextStyles.textScale, 700); color: AppTheme.danger }
                BusyIndicator { anchors.centerIn: parent; visible: dialogState.claiming; running: visible; width: 28; height: 28 }
                MouseArea { anchors.fill: parent; enabled: !dialogState.claiming; onClicked: dialogState.claim() }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "redPacketSummary"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: dialogState.hasInfo
            text: dialogState.summaryText
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
            color: AppTheme.redPacketText
        }
        Text {
            textFormat: Text.PlainText
            objectName: "redPacketClaimersLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: dialogState.hasInfo && dialogState.claimers.length > 0
            text: dialogState.showClaimers ? "收起详情" : "查看领取详情"
            font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, 500)
            color: AppTheme.onAccent
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: dialogState.showClaimers = !dialogState.showClaimers }
        }
        ListView {
            objectName: "redPacketClaimers"
            visible: dialogState.showClaimers && count > 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 32
            height: Math.min(contentHeight, 160)
            clip: true
            model: dialogState.showClaimers ? dialogState.claimers : []
            delegate: Item {
                id: claimer
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 40
                Rectangle {
                    id: badge
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28; height: 28; radius: width / 2
                    color: AppTheme.redPacketGold
                    Text { anchors.centerIn: parent; text: claimer.modelData.badge; textFormat: Text.PlainText; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale, 600); color: AppTheme.danger }
                }
                Text {
                    anchors { left: badge.right; leftMargin: 8; right: amount.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: claimer.modelData.userName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                    color: AppTheme.onAccent
                }
                Text {
                    textFormat: Text.PlainText
                    id: amount
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    text: claimer.modelData.amount
                    font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, 600)
                    color: AppTheme.redPacketText
                }
                Rectangle { visible: claimer.index > 0; width: parent.width; height: 0.5; color: AppTheme.onMediaFillPressed }
            }
        }
    }
}
