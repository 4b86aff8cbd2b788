pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Groups

// "入群申请": one card per pending application with reject and approve.
// A card stays until the server's refreshed list no longer holds it.
Rectangle {
    id: page
    objectName: "groupJoinRequestsPage"
    required property GroupJoinRequestsPageState pageState
    color: AppTheme.pageBackground

    Component.onDestruction: pageState.close()

    component RoundAction: Rectangle {
        id: action
        property color tint
        property string glyph
        signal activated()
        width: 36; height: 36; radius: width / 2
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: action.glyph; color: action.tint; font.pixelSize: AppTextSizes.title36 }
        TapHandler { onTapped: action.activated() }
    }

    GroupPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "入群申请"
        onBack: DetailPane.closeDetailPage(page)
    }

    ListView {
        id: list
        objectName: "joinRequestList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 12 }
        spacing: 8
        clip: true
        model: page.pageState.requests
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: "joinRequest_" + modelData.requestId
            width: list.width; height: 68; radius: AppRadius.r8; color: AppTheme.card
            GroupMemberAvatar {
                id: avatar
                x: 12; anchors.verticalCenter: parent.verticalCenter
                source: card.modelData.applicantAvatar || ""
            }
            Column {
                anchors { left: avatar.right; leftMargin: 12; right: reject.left; rightMargin: 8
                          verticalCenter: parent.verticalCenter }
                Text {
                    width: parent.width
                    text: card.modelData.applicantName; textFormat: Text.PlainText; elide: Text.ElideRight
                    font.weight: Font.Medium; color: AppTheme.titleText
                }
                Text {
                    objectName: "joinRequestMessage"
                    visible: (card.modelData.message || "").length > 0
                    width: parent.width
                    text: card.modelData.message || ""; textFormat: Text.PlainText
                    maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText
                }
            }
            RoundAction {
                id: reject
                objectName: "rejectButton"
                anchors { right: approve.left; rightMargin: 10; verticalCenter: parent.verticalCenter }
                tint: AppTheme.danger; glyph: "✕"
                onActivated: page.pageState.reject(card.modelData.requestId)
            }
            RoundAction {
                id: approve
                objectName: "approveButton"
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                tint: AppTheme.success; glyph: "✓"
                onActivated: page.pageState.approve(card.modelData.requestId)
            }
        }
    }

    Column {
        objectName: "joinRequestsEmpty"
        visible: page.pageState.empty
        anchors.centerIn: parent
        spacing: 8
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64; height: 64; radius: width / 2; color: AppTheme.secondaryFill
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "👤+"; font.pixelSize: AppFixedText.glyph22; color: AppTheme.placeholderText }
        }
        Text { textFormat: Text.PlainText; text: "暂无待审核申请"; color: AppTheme.secondaryText }
    }
}
