pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Meetings

// The host's link-mic management: the requests waiting for an answer and
// the members on stage, all read from the controller.
Rectangle {
    id: panel
    objectName: "linkMicHostPanel"
    property LinkMicController controller
    color: AppTheme.stagePanel
    radius: AppRadius.r16
    Flickable {
        anchors { fill: parent; margins: 16 }
        contentHeight: column.implicitHeight
        clip: true
        Column {
            id: column
            width: parent.width
            spacing: 10
            Text { textFormat: Text.PlainText; text: "连麦管理"; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.onAccent }
            Text {
                textFormat: Text.PlainText
                objectName: "linkMicNoRequests"
                visible: panel.controller.requests.length === 0
                text: "暂无连麦申请"
                font.pixelSize: AppTextSizes.small26
                color: AppTheme.onMediaTertiaryText
            }
            Text {
                textFormat: Text.PlainText
                visible: panel.controller.requests.length > 0
                text: "连麦申请 (" + panel.controller.requests.length + ")"
                font.pixelSize: AppTextSizes.small26
                color: AppTheme.onMediaSecondaryText
            }
            Repeater {
                objectName: "linkMicRequestList"
                model: panel.controller.requests
                delegate: LinkMicRequestRow {
                    required property var modelData
                    width: column.width
                    userId: modelData.userId
                    userName: modelData.userName
                    userAvatar: modelData.userAvatar
                    onRejected: panel.controller.reject(userId)
                    onApproved: panel.controller.approve(userId)
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: panel.controller.linkedUsers.length > 0
                text: "连麦中 (" + panel.controller.linkedUsers.length + ")"
                font.pixelSize: AppTextSizes.small26
                color: AppTheme.success
            }
            Repeater {
                objectName: "linkMicLinkedList"
                model: panel.controller.linkedUsers
                delegate: Row {
                    id: linkedRow
                    required property var modelData
                    objectName: "linkMicLinkedRow_" + modelData.userId
                    width: column.width
                    height: 40
                    spacing: 10
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 8; height: 8; radius: width / 2; color: AppTheme.success }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 8 - 64 - 20
                        text: linkedRow.modelData.userName !== "" ? linkedRow.modelData.userName : "用户"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTextSizes.body28
                        color: AppTheme.onAccent
                    }
                    AppButton {
                        objectName: "linkMicEnd_" + linkedRow.modelData.userId
                        anchors.verticalCenter: parent.verticalCenter
                        width: 64
                        text: "结束"
                        kind: "destructive"
                        onClicked: panel.controller.endLink(linkedRow.modelData.userId)
                    }
                }
            }
        }
    }
}
