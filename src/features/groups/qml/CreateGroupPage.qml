pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Groups

// "创建群聊": a name, the join mode and the friends to start with. The
// state sends one create at a time; on its answer the page hands the new
// chat to its opener (chatRequested) and closes.
Rectangle {
    id: page
    objectName: "createGroupPage"
    required property CreateGroupPageState pageState
    // The new group's chat arguments {id, type, name, avatar}; the id may be
    // empty.
    signal chatRequested(var chatArgs)
    // False when the opener closes the page itself on chatRequested.
    property bool closesItself: true
    color: AppTheme.pageBackground

    Connections {
        target: page.pageState
        function onToast(kind, text) {
            AppToast.show(text, kind === "success" ? AppToast.Success
                              : kind === "error" ? AppToast.Error : AppToast.Warning)
        }
        function onGroupCreated(chatArgs) {
            page.chatRequested(chatArgs)
            if (page.closesItself)
                DetailPane.closeDetailPage(page)
        }
    }
    Component.onDestruction: pageState.close()

    GroupPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "创建群聊"
        onBack: DetailPane.closeDetailPage(page)
        AppButton {
            objectName: "createGroupButton"
            kind: "primary"
            text: page.pageState.createLabel
            onClicked: page.pageState.submit()
        }
    }

    Column {
        id: form
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 12 }
        spacing: 10
        TextField {
            objectName: "groupNameField"
            width: parent.width
            placeholderText: "群名称"
            maximumLength: 20
            onTextEdited: page.pageState.groupName = text
        }
        Row {
            spacing: 12
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "加群方式"; color: AppTheme.titleText }
            AppComboBox {
                objectName: "joinModeBox"
                model: ["不限制", "成员拉人", "仅管理员"]
                currentIndex: page.pageState.joinMode
                onActivated: function(index) { page.pageState.joinMode = index }
            }
        }
        TextField {
            objectName: "friendSearchField"
            width: parent.width
            placeholderText: "搜索联系人"
            leftPadding: 30
            onTextEdited: page.pageState.searchQuery = text
            AppIcon { x: 10; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 14; color: AppTheme.secondaryText }
        }
        Text { textFormat: Text.PlainText; objectName: "friendListLabel"; text: page.pageState.listLabel; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.small26 }
    }

    ListView {
        id: list
        objectName: "friendList"
        anchors { left: parent.left; right: parent.right; top: form.bottom; bottom: parent.bottom; topMargin: 8 }
        clip: true
        model: page.pageState.visibleFriends
        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "friendRow_" + modelData.userId
            width: list.width; height: 56; color: AppTheme.card
            Rectangle {
                id: box
                x: 16; anchors.verticalCenter: parent.verticalCenter
                width: 20; height: 20; radius: AppRadius.r4
                border.color: row.modelData.selected ? AppTheme.accent : AppTheme.controlBorder
                color: row.modelData.selected ? AppTheme.accent : AppTheme.card
                Behavior on color { ColorAnimation { duration: 200 } }
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: row.modelData.selected; text: "✓"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph12 }
            }
            GroupMemberAvatar {
                id: avatar
                anchors { left: box.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
                source: row.modelData.avatar || ""
            }
            Text {
                anchors { left: avatar.right; leftMargin: 12; right: parent.right; rightMargin: 16
                          verticalCenter: parent.verticalCenter }
                text: row.modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight
                font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText
            }
            Rectangle {
                visible: row.index < list.count - 1
                anchors { left: parent.left; leftMargin: 100; right: parent.right; bottom: parent.bottom }
                height: 1; color: AppTheme.divider
            }
            TapHandler { onTapped: page.pageState.toggle(row.modelData.userId) }
        }
    }
}
