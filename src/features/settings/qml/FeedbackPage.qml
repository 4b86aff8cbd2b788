pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// "意见反馈": a problem report or suggestion with up to four pictures or
// videos; the answer comes later as a message of the official account.
Rectangle {
    id: page
    objectName: "feedbackPage"
    color: AppTheme.pageBackground
    focus: true

    readonly property FeedbackPageState pageState: SettingsUi.createFeedbackPageState(page)

    Connections {
        target: page.pageState
        function onToastRequested(text, type) {
            AppToast.show(text, type === "success" ? AppToast.Success : type === "warning" ? AppToast.Warning : AppToast.Error)
        }
        function onCloseRequested() { DetailPane.closeDetailPage(page) }
    }
    Component.onDestruction: page.pageState.closed()
    Keys.onEscapePressed: DetailPane.closeDetailPage(page)

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        Rectangle { anchors.fill: parent; color: AppTheme.card }
        Item {
            id: back
            objectName: "pageBackButton"
            width: 48; height: parent.height
            AppIcon { anchors.centerIn: parent; name: "chevron"; rotation: 180; size: 20; color: AppTheme.titleText }
            MouseArea { anchors.fill: parent; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: back.right; verticalCenter: parent.verticalCenter }
            text: "意见反馈"
            font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700)
            color: AppTheme.titleText
        }
        Text {
            textFormat: Text.PlainText
            objectName: "feedbackSubmit"
            visible: !page.pageState.submitting
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: "提交"
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600)
            color: AppTheme.warning
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: page.pageState.submit(input.text) }
        }
        BusyIndicator {
            objectName: "feedbackSubmitting"
            visible: page.pageState.submitting
            running: visible
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            width: 24; height: 24
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppTheme.divider }
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 16 }
        spacing: 12

        Rectangle {
            width: parent.width
            height: Math.min(Math.max(input.implicitHeight, 96), 8 * 22 + 16)
            radius: AppRadius.r8
            color: AppTheme.card
            border.width: 0.5; border.color: AppTheme.divider
            ScrollView {
                anchors.fill: parent
                TextArea {
                    id: input
                    objectName: "feedbackInput"
                    placeholderText: "请描述您遇到的问题或建议..."
                    wrapMode: TextArea.Wrap
                    font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                    color: AppTheme.titleText
                    background: null
                    // Characters, not code units: a character outside the
                    // basic plane counts once here and twice at submission.
                    property string accepted: ""
                    onTextChanged: {
                        if (Array.from(text).length <= 2000) {
                            accepted = text
                        } else {
                            const position = cursorPosition
                            text = accepted
                            cursorPosition = Math.min(position, text.length)
                        }
                    }
                }
            }
        }

        // The attachments in order, then an add tile.
        Row {
            id: tiles
            objectName: "feedbackAttachments"
            spacing: 8
            readonly property bool empty: page.pageState.attachments.length === 0
            Repeater {
                model: page.pageState.attachments
                delegate: Rectangle {
                    id: tile
                    required property int index
                    required property string modelData
                    readonly property bool video: tile.listed(page.pageState.videoIndexes)
                    function listed(indexes) {
                        for (let i = 0; i < indexes.length; ++i) {
                            if (indexes[i] === tile.index)
                                return true
                        }
                        return false
                    }
                    objectName: "feedbackTile" + index
                    width: 72; height: 72; radius: AppRadius.r6
                    color: video ? AppTheme.scrimStrong : AppTheme.card
                    clip: true
                    Image {
                        anchors.fill: parent
                        visible: !tile.video
                        source: tile.video ? "" : "file://" + tile.modelData
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    Text { textFormat: Text.PlainText; visible: tile.video; anchors.centerIn: parent; text: "▶"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph24 }
                    Rectangle {
                        objectName: "feedbackRemove" + tile.index
                        anchors { right: parent.right; top: parent.top; margins: 3 }
                        width: 18; height: 18; radius: width / 2
                        color: AppTheme.scrimStrong
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "×"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph13 }
                        MouseArea { anchors.fill: parent; onClicked: page.pageState.removeAttachment(tile.index) }
                    }
                }
            }
            Rectangle {
                objectName: "feedbackAdd"
                width: tiles.empty ? 100 : 72; height: width; radius: AppRadius.r6
                color: AppTheme.card
                border.width: 1; border.color: AppTheme.controlBorder
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "+"; font.pixelSize: AppFixedText.glyph32; color: AppTheme.secondaryText }
                MouseArea { anchors.fill: parent; onClicked: page.pageState.pickAttachments() }
            }
        }

        Text { textFormat: Text.PlainText; text: "添加图片或视频（最多4个）"; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.tabLabel }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: "提交后，Tavenmore团队将通过官方账号消息通知您处理结果。"
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
            color: AppTheme.tabLabel
        }
    }
}
