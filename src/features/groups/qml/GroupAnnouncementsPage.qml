pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Groups

// "群公告": the cards as the server last sent them; managers publish and
// delete. The list changes only when the server's event arrives.
Rectangle {
    id: page
    objectName: "groupAnnouncementsPage"
    required property GroupAnnouncementsPageState pageState
    property string deletingId
    color: AppTheme.pageBackground

    Component.onDestruction: pageState.close()

    GroupPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "群公告"
        onBack: DetailPane.closeDetailPage(page)
        Text {
            textFormat: Text.PlainText
            objectName: "publishAnnouncementButton"
            visible: page.pageState.canManage
            text: "+"; font.pixelSize: AppFixedText.glyph24; color: AppTheme.accent
            TapHandler { onTapped: { editor.clear(); publishDialog.open() } }
        }
    }

    ListView {
        id: list
        objectName: "announcementList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 12 }
        spacing: 12
        clip: true
        model: page.pageState.announcements
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: "announcementCard_" + (modelData.id || "")
            width: list.width
            height: cardColumn.height + 24
            radius: AppRadius.r8; color: AppTheme.card
            Column {
                id: cardColumn
                x: 12; y: 12; width: parent.width - 24
                spacing: 8
                Item {
                    width: parent.width; height: 40
                    GroupMemberAvatar { id: publisherAvatar; source: card.modelData.publisherAvatar || "" }
                    Column {
                        anchors { left: publisherAvatar.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        Text {
                            text: card.modelData.publisherName || "管理员"
                            textFormat: Text.PlainText; font.weight: Font.Medium; color: AppTheme.titleText
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "announcementTime"
                            readonly property string line: page.pageState.timeLine(card.modelData.publishedAt)
                            visible: line.length > 0
                            text: line; font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "deleteAnnouncementButton"
                        visible: page.pageState.canManage && page.pageState.canDelete(card.modelData.id || "")
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        text: "🗑"; font.pixelSize: AppFixedText.glyph16; color: AppTheme.secondaryText
                        TapHandler { onTapped: { page.deletingId = card.modelData.id; deleteDialog.open() } }
                    }
                }
                Text {
                    objectName: "announcementContent"
                    width: parent.width
                    text: card.modelData.content || ""
                    textFormat: Text.PlainText; wrapMode: Text.Wrap
                    font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText
                }
            }
        }
    }

    Column {
        objectName: "announcementsEmpty"
        visible: page.pageState.empty
        anchors.centerIn: parent
        spacing: 8
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "📢"; font.pixelSize: AppFixedText.glyph48; color: AppTheme.placeholderText }
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "暂无群公告"; color: AppTheme.secondaryText }
    }

    AppDialog {
        id: publishDialog
        objectName: "publishAnnouncementDialog"
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 420)
        modal: true
        // No transitions: the controls are where they stay from the first frame.
        enter: null; exit: null
        title: "发布群公告"
        readonly property TextArea contentBody: TextArea {
            id: editor
            objectName: "announcementEditor"
            placeholderText: "输入公告内容"
            wrapMode: TextEdit.Wrap
            height: Math.min(implicitHeight, font.pixelSize * 1.5 * 5 + topPadding + bottomPadding)
            // At most 500 characters: further typing is dropped.
            onTextChanged: if (length > 500) remove(500, length)
        }
        contentItem: publishDialog.contentBody
        footer: Item {
            // As wide as its buttons: a dialog sized by its text keeps them inside.
            implicitWidth: publishDialogButtons.implicitWidth + 2 * AppSpacing.s12
            implicitHeight: 52
            Row {
                id: publishDialogButtons
                anchors { right: parent.right; rightMargin: AppSpacing.s12; verticalCenter: parent.verticalCenter }
                spacing: AppSpacing.s8
                AppButton { text: "取消"; onClicked: publishDialog.reject() }
                AppButton { kind: "primary"; objectName: "publishOk"; text: "确定"; onClicked: publishDialog.accept() }
            }
        }
        onAccepted: page.pageState.publish(editor.text)
    }

    AppDialog {
        id: deleteDialog
        objectName: "deleteAnnouncementDialog"
        anchors.centerIn: parent
        modal: true
        // No transitions: the controls are where they stay from the first frame.
        enter: null; exit: null
        title: "删除公告"
        width: Math.min(page.width - 48, 360)
        contentItem: Label { textFormat: Text.PlainText; text: "确定要删除这条公告吗？"; color: AppTheme.titleText }
        footer: Item {
            implicitWidth: deleteDialogButtons.implicitWidth + 2 * AppSpacing.s12
            implicitHeight: 52
            Row {
                id: deleteDialogButtons
                anchors { right: parent.right; rightMargin: AppSpacing.s12; verticalCenter: parent.verticalCenter }
                spacing: AppSpacing.s8
                AppButton { text: "取消"; onClicked: deleteDialog.reject() }
                AppButton {
                    objectName: "deleteOk"; text: "删除"
                    kind: "destructive"
                    onClicked: deleteDialog.accept()
                }
            }
        }
        onAccepted: page.pageState.deleteAnnouncement(page.deletingId)
    }
}
