import QtQuick
import Quorvane.Kit
import QtQuick.Controls.Basic
import Quorvane.Meetings

// A member's way on stage: ask, wait, answer an invitation, or leave it.
Rectangle {
    id: panel
    objectName: "linkMicParticipantPanel"
    property LinkMicController controller
    readonly property int status: controller ? controller.status : 0
    color: AppTheme.stagePanel
    radius: AppRadius.r16
    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        // none
        AppButton {
            objectName: "linkMicRequestButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.status === 0
            text: "🎙 申请连麦"
            kind: "primary"
            onClicked: panel.controller.requestLink()
        }
        // requesting
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; visible: panel.status === 1; running: visible }
        Text {
            textFormat: Text.PlainText
            objectName: "linkMicWaiting"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.status === 1
            text: "等待主播同意..."
            color: AppTheme.onAccent; font.pixelSize: AppTextSizes.body28
        }
        AppButton {
            objectName: "linkMicCancelButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.status === 1
            text: "取消申请"
            opacity: 0.7
            onClicked: panel.controller.cancelRequest()
        }
        // invited
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; visible: panel.status === 2; text: "🎙"; font.pixelSize: AppFixedText.glyph28; color: AppTheme.accent }
        Text {
            objectName: "linkMicInviteLine"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: panel.status === 2
            text: (panel.controller && panel.controller.hasInviter ? panel.controller.inviterName : "主播") + " 邀请你连麦"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.onAccent; font.pixelSize: AppTextSizes.body28
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.status === 2
            spacing: 16
            AppButton { objectName: "linkMicDeclineButton"; text: "拒绝"; opacity: 0.7; onClicked: panel.controller.declineInvite() }
            AppButton {
                objectName: "linkMicAcceptButton"
                kind: "primary"
                text: "接受"
                onClicked: panel.controller.acceptInvite()
            }
        }
        // linked
        Text {
            textFormat: Text.PlainText
            objectName: "linkMicLinkedMark"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.status === 3
            text: "● 连麦中"
            color: AppTheme.success; font.pixelSize: AppTextSizes.body30
        }
        AppButton {
            objectName: "linkMicEndOwnButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.status === 3
            text: "结束连麦"
            kind: "destructive"
            onClicked: panel.controller.endLink("")
        }
    }
}
