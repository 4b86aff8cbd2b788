pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Conversations

// "分享名片": the card being shared, and the local conversations; one tap
// sends the card there, says so and closes the page.
Rectangle {
    id: page
    objectName: "shareCardPicker"

    property string userId
    property string name
    property string avatarUrl
    property string username
    property bool isGroup: false

    color: AppTheme.card

    ShareCardPickerState {
        id: pickerState
        Component.onCompleted: start()
    }

    Item {
        id: header
        width: parent.width
        height: 56
        Text {
            textFormat: Text.PlainText
            objectName: "shareCardBack"
            x: 16; anchors.verticalCenter: parent.verticalCenter
            text: "‹"; font.pixelSize: AppFixedText.glyph26; color: AppTheme.titleText
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "分享名片"; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold }
    }

    Row {
        id: cardRow
        anchors { left: parent.left; top: header.bottom; leftMargin: 16 }
        spacing: 12
        AvatarView { size: 40; radius: AppRadius.r8; name: page.name; avatarUrl: page.avatarUrl }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text { text: page.name; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body30 }
            Text { textFormat: Text.PlainText; text: "个人名片"; font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText }
        }
    }
    Rectangle { id: divider; anchors { left: parent.left; right: parent.right; top: cardRow.bottom; topMargin: 12 } height: 0.5; color: AppTheme.border }
    Text {
        textFormat: Text.PlainText
        id: section
        anchors { left: parent.left; top: divider.bottom; leftMargin: 16; topMargin: 12 }
        text: "选择发送对象"; font.pixelSize: AppTextSizes.small26; color: AppTheme.secondaryText
    }

    BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: pickerState.loading; visible: running }
    Text {
        textFormat: Text.PlainText
        objectName: "shareCardEmpty"
        anchors.centerIn: parent
        visible: !pickerState.loading && pickerState.recentConversations.length === 0
        text: "暂无最近聊天"; color: AppTheme.secondaryText
    }

    ListView {
        objectName: "shareCardTargets"
        anchors { left: parent.left; right: parent.right; top: section.bottom; bottom: parent.bottom; topMargin: 8 }
        clip: true
        model: pickerState.recentConversations
        delegate: Rectangle {
            id: target
            required property var modelData
            objectName: "shareCardTarget_" + String(modelData.id)
            width: ListView.view.width
            height: 56
            opacity: tap.pressed ? 0.4 : 1
            Row {
                anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
                spacing: 12
                AvatarView {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36; radius: AppRadius.r8
                    name: pickerState.rowName(target.modelData)
                    avatarUrl: pickerState.rowAvatar(target.modelData)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 36 - 36
                    text: pickerState.rowName(target.modelData)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.body30
                }
                Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "›"; color: AppTheme.placeholderText; font.pixelSize: AppFixedText.glyph18 }
            }
            Rectangle { x: 64; width: parent.width - 64; height: 0.5; anchors.bottom: parent.bottom; color: AppTheme.secondaryFill }
            MouseArea {
                id: tap
                anchors.fill: parent
                onClicked: {
                    const card = { name: page.name, avatarUrl: page.avatarUrl, userId: page.userId,
                                   username: page.username, isGroup: page.isGroup }
                    if (!pickerState.shareTo(target.modelData, card))
                        return
                    AppToast.show("已分享「" + page.name + "」的名片", AppToast.Success)
                    DetailPane.closeDetailPage(page)
                }
            }
        }
    }
}
