import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Groups

// "群聊详情": the public preview of a group reached by a link or a code,
// with the application to join, or the way into its chat when the group
// is already here (chatRequested; the opener shows the chat in its place).
Rectangle {
    id: page
    objectName: "groupInviteLandingPage"
    required property GroupInviteLandingPageState pageState
    // The invite as the server described it, read by its keys.
    readonly property var invite: page.pageState.inviteInfo
    signal chatRequested(var chatArgs)
    color: AppTheme.pageBackground

    Connections {
        target: page.pageState
        function onToast(kind, text) {
            AppToast.show(text, kind === "success" ? AppToast.Success
                              : kind === "error" ? AppToast.Error : AppToast.Info)
        }
        function onApplied() { DetailPane.closeDetailPage(page) }
    }

    GroupPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "群聊详情"
        onBack: DetailPane.closeDetailPage(page)
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.pageState.isLoading
        running: visible
    }

    Column {
        objectName: "landingError"
        visible: !page.pageState.isLoading && page.pageState.errorText.length > 0
        anchors.centerIn: parent
        spacing: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56; height: 56; radius: width / 2; color: AppTheme.dangerTint
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "!"; color: AppTheme.danger; font.pixelSize: AppFixedText.glyph28; font.bold: true }
        }
        Text {
            objectName: "landingErrorText"
            anchors.horizontalCenter: parent.horizontalCenter
            // A server's message may be long: it wraps inside the page.
            width: Math.min(implicitWidth, page.width - 48)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: page.pageState.errorText; textFormat: Text.PlainText; color: AppTheme.danger
        }
        AppButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "返回"
            onClicked: DetailPane.closeDetailPage(page)
        }
    }

    Column {
        objectName: "landingContent"
        visible: !page.pageState.isLoading && page.pageState.errorText.length === 0
        anchors { horizontalCenter: parent.horizontalCenter; top: header.bottom; topMargin: 24 }
        width: Math.min(page.width - 48, 360)
        spacing: 16
        Rectangle {
            width: parent.width; height: groupColumn.height + 32
            radius: AppRadius.r12; color: AppTheme.card
            Column {
                id: groupColumn
                x: 16; y: 16; width: parent.width - 32
                spacing: 10
                AvatarView {
                    id: groupAvatar
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: page.invite.groupName || "Group"
                    avatarUrl: page.invite.groupAvatarUrl || ""
                    size: 72
                    // Grows into place once, when the card first shows.
                    NumberAnimation on scale { from: 0.8; to: 1; duration: 300; easing.type: Easing.OutCubic }
                }
                Text {
                    objectName: "landingGroupName"
                    width: parent.width; horizontalAlignment: Text.AlignHCenter
                    text: page.invite.groupName || "Group"; textFormat: Text.PlainText
                    font.bold: true; font.pixelSize: AppTextSizes.title36; color: AppTheme.titleText
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width; horizontalAlignment: Text.AlignHCenter
                    text: "👥 " + (page.invite.memberCount || 0) + " 人"; color: AppTheme.secondaryText
                }
                Rectangle {
                    visible: (page.invite.announcement || "").length > 0
                    width: parent.width; height: visible ? announcementText.height + 16 : 0
                    radius: AppRadius.r6; color: AppTheme.inputFill
                    Text {
                        id: announcementText
                        x: 8; y: 8; width: parent.width - 16
                        text: page.invite.announcement || ""; textFormat: Text.PlainText
                        wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight; color: AppTheme.bodyText
                    }
                }
            }
        }
        Rectangle {
            width: parent.width; height: 64; radius: AppRadius.r12; color: AppTheme.card
            GroupMemberAvatar {
                id: inviterAvatar
                x: 16; anchors.verticalCenter: parent.verticalCenter
                source: page.invite.generatorAvatarUrl || ""
            }
            Text {
                objectName: "landingInviterLine"
                anchors { left: inviterAvatar.right; leftMargin: 12; right: parent.right; rightMargin: 16
                          verticalCenter: parent.verticalCenter }
                text: page.pageState.inviterLine; textFormat: Text.PlainText; elide: Text.ElideRight; color: AppTheme.titleText
            }
        }
        AppButton {
            objectName: "landingActionButton"
            kind: "primary"
            width: parent.width; height: 44
            enabled: page.pageState.isAlreadyMember || !page.pageState.isApplying
            text: page.pageState.isApplying && !page.pageState.isAlreadyMember ? "" : page.pageState.buttonLabel
            BusyIndicator {
                anchors.centerIn: parent; width: 20; height: 20
                visible: page.pageState.isApplying && !page.pageState.isAlreadyMember
                running: visible
            }
            onClicked: {
                if (page.pageState.isAlreadyMember)
                    page.chatRequested(page.pageState.groupChatArgs())
                else
                    page.pageState.apply()
            }
        }
    }
}
