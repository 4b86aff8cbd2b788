pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Meetings

// Who joined the meeting as the server lists them, creators first, each
// marked present or not; the creator removes others after a confirmation.
Item {
    id: panel
    objectName: "participantsPanel"
    property string meetingId
    property bool isCreator: false

    ParticipantsPanelState {
        id: panelState
        meetingId: panel.meetingId
        isCreator: panel.isCreator
        Component.onCompleted: start()
        onKickConfirmationRequested: function(text) { confirmText.text = text; confirm.open() }
    }

    Row {
        id: header
        x: 16; y: 8
        width: parent.width - 32; height: 36
        spacing: 8
        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "👥"; font.pixelSize: AppFixedText.glyph16 }
        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "参与者"; font.pixelSize: AppTextSizes.body30; font.weight: Font.DemiBold; color: AppTheme.onAccent }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "participantsOnlineCount"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: header.verticalCenter }
        text: panelState.onlineText
        font.pixelSize: AppTextSizes.caption24
        color: AppTheme.onMediaSecondaryText
    }

    BusyIndicator {
        objectName: "participantsLoading"
        anchors.centerIn: list
        running: panelState.loading
        visible: panelState.loading
    }
    Text {
        textFormat: Text.PlainText
        objectName: "participantsEmpty"
        anchors.centerIn: list
        visible: !panelState.loading && panelState.participants.length === 0
        text: "暂无参与者"
        font.pixelSize: AppTextSizes.small26
        color: AppTheme.onMediaTertiaryText
    }
    ListView {
        id: list
        objectName: "participantsList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 8; bottom: parent.bottom }
        visible: !panelState.loading
        clip: true
        model: panelState.participants
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            objectName: "participantRow_" + modelData.userId
            readonly property string displayName: modelData.displayName
            readonly property string statusText: modelData.online ? "在线" : "离线"
            readonly property bool canRemove: modelData.canRemove
            width: ListView.view.width; height: 60
            Rectangle {
                id: avatarBox
                x: 16; anchors.verticalCenter: parent.verticalCenter
                width: 40; height: 40; radius: AppRadius.r8
                color: AppTheme.stageControl
                clip: true
                Image {
                    anchors.fill: parent
                    visible: row.modelData.avatarUrl !== ""
                    source: row.modelData.avatarUrl
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: row.modelData.avatarUrl === ""; text: "👤"; font.pixelSize: AppFixedText.glyph20 }
            }
            Column {
                anchors { left: avatarBox.right; leftMargin: 12; right: removeButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                spacing: 4
                Row {
                    width: parent.width
                    spacing: 6
                    Text {
                        width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                        text: row.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTextSizes.body28
                        color: AppTheme.onAccent
                    }
                    Rectangle {
                        id: badge
                        visible: row.modelData.isCreator
                        width: badgeText.implicitWidth + 8; height: 16; radius: AppRadius.r4
                        color: AppTheme.accentMedium
                        Text { textFormat: Text.PlainText; id: badgeText; anchors.centerIn: parent; text: "创建者"; font.pixelSize: AppFixedText.mark10; color: AppTheme.accent }
                    }
                }
                Row {
                    spacing: 4
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: width / 2; color: row.modelData.online ? AppTheme.success : AppTheme.secondaryText }
                    Text { textFormat: Text.PlainText; text: row.statusText; font.pixelSize: AppTextSizes.caption22; color: row.modelData.online ? AppTheme.success : AppTheme.secondaryText }
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: row.canRemove
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressAndHold: panelState.requestKick(row.index)
                onClicked: function(mouse) { if (mouse.button === Qt.RightButton) panelState.requestKick(row.index) }
            }
            Rectangle {
                id: removeButton
                objectName: "participantRemove_" + row.modelData.userId
                visible: row.canRemove
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                width: visible ? 32 : 0; height: 32; radius: height / 2
                color: AppTheme.onMediaFill
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "➖"; font.pixelSize: AppFixedText.glyph14; color: AppTheme.danger }
                MouseArea { anchors.fill: parent; onClicked: panelState.requestKick(row.index) }
            }
            Rectangle {
                visible: row.index < list.count - 1
                anchors { left: parent.left; leftMargin: 52 + 16; right: parent.right; bottom: parent.bottom }
                height: 1
                color: AppTheme.onMediaBorder
            }
        }
    }

    MeetingModalLayer {
        id: confirm
        objectName: "participantsKickDialog"
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(300, panel.width - 32); height: confirmColumn.implicitHeight + 40; radius: AppRadius.r12
            color: AppTheme.card
            Column {
                id: confirmColumn
                x: 20; y: 20; width: parent.width - 40; spacing: 12
                Text { textFormat: Text.PlainText; text: "移除参与者"; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText }
                Text { id: confirmText; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.small26; color: AppTheme.bodyText }
                Row {
                    anchors.right: parent.right
                    spacing: 12
                    AppButton { objectName: "participantsKickCancel"; text: "取消"; onClicked: { confirm.close(); panelState.answerKick(false) } }
                    AppButton { kind: "destructive"; objectName: "participantsKickConfirm"; text: "移除"; onClicked: { confirm.close(); panelState.answerKick(true) } }
                }
            }
        }
    }
}
