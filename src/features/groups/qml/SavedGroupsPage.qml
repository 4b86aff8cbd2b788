import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Groups

// "群聊": the groups saved to the contacts, read once from the local store;
// a row opens the group's chat.
Rectangle {
    id: page
    objectName: "savedGroupsPage"
    property SavedGroupsPageState pageState: GroupPages.savedGroupsState(page)
    color: AppTheme.pageBackground

    GroupPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "群聊"
        onBack: DetailPane.closeDetailPage(page)
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; topMargin: 8 }
        radius: AppRadius.r12
        color: AppTheme.card

        BusyIndicator {
            objectName: "savedGroupsLoading"
            anchors.centerIn: parent
            visible: page.pageState.loading
            running: visible
        }

        Column {
            objectName: "savedGroupsEmpty"
            anchors.centerIn: parent
            visible: !page.pageState.loading && page.pageState.groups.length === 0
            spacing: 8
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "persons"; size: 48; color: AppTheme.placeholderText }
            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "暂无保存的群聊"; color: AppTheme.bodyText; font.pixelSize: AppTextSizes.body30 }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "在群资料中点击\"保存到通讯录\""; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.caption24
            }
        }

        ListView {
            id: list
            objectName: "savedGroupsList"
            anchors.fill: parent
            visible: !page.pageState.loading
            clip: true
            model: page.pageState.loading ? [] : page.pageState.groups
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property var args: GroupPages.savedGroupChatArgs(modelData)
                objectName: "savedGroup_" + (modelData.id || "")
                width: ListView.view ? ListView.view.width : 0; height: 64
                Rectangle { anchors.fill: parent; color: tap.pressed ? AppTheme.secondaryFill : "transparent" }
                AvatarView {
                    id: avatar
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    size: 44
                    name: row.args.name
                    avatarUrl: row.args.avatar
                }
                Column {
                    anchors { left: avatar.right; leftMargin: 12; right: chevron.left; rightMargin: 8
                              verticalCenter: parent.verticalCenter }
                    spacing: 2
                    Text {
                        objectName: "savedGroupName"
                        width: parent.width
                        text: row.args.name; textFormat: Text.PlainText; elide: Text.ElideRight
                        font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "savedGroupCount"
                        text: (Number(row.modelData.member_count) || 0) + " 人"
                        font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    id: chevron
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    text: "›"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.placeholderText
                }
                Rectangle {
                    visible: !!row.ListView.view && row.index < row.ListView.view.count - 1
                    anchors { left: avatar.right; leftMargin: 12; right: parent.right; bottom: parent.bottom }
                    height: 1; color: AppTheme.divider
                }
                TapHandler {
                    id: tap
                    onTapped: {
                        const chat = GroupPages.chatPage(row.args, DetailPane.maybeOf(page) !== null)
                        if (chat)
                            DetailPane.pushDetailPage(page, chat)
                    }
                }
            }
        }
    }
}
