pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Conversations

// "选择联系人": the conversations a message can be forwarded to (not the one
// it comes from, no official accounts), a search by the peer's name, one
// choice, and "确认转发". Going back chooses nothing. Its openers in other
// features connect to picked and cancelled through the picker page type.
ConversationPickerPage {
    id: page
    objectName: "forwardTargetPicker"

    property string excludedConversationId

    property bool answered: false
    function finish(conversationId) {
        if (answered)
            return
        answered = true
        if (conversationId !== "")
            page.picked(conversationId)
        else
            page.cancelled()
        DetailPane.closeDetailPage(page)
    }
    Component.onDestruction: if (!answered) { answered = true; page.cancelled() }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.inputFill
    }

    ForwardTargetPickerState {
        id: pickerState
        excludedConversationId: page.excludedConversationId
        Component.onCompleted: start()
    }

    Item {
        id: header
        width: parent.width
        height: 56
        Rectangle {
            objectName: "forwardPickerBack"
            x: 16; anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36; radius: AppRadius.r12
            color: AppTheme.card
            AppIcon { anchors.centerIn: parent; name: "back"; size: 18; color: AppTheme.titleText }
            MouseArea { anchors.fill: parent; onClicked: page.finish("") }
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "选择联系人"
            font.pixelSize: AppTextSizes.title34
            font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
    }

    Rectangle {
        id: searchBox
        anchors { left: parent.left; right: parent.right; top: header.bottom; leftMargin: 16; rightMargin: 16 }
        height: 40
        radius: AppRadius.r12
        color: AppTheme.card
        AppIcon { id: searchIcon; x: 12; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 16; color: AppTheme.secondaryText }
        TextField {
            id: searchField
            objectName: "forwardPickerSearch"
            anchors { left: searchIcon.right; right: clear.left; verticalCenter: parent.verticalCenter; leftMargin: 6 }
            placeholderText: "搜索联系人"
            background: null
            onTextChanged: pickerState.applySearch(text)
        }
        Text {
            textFormat: Text.PlainText
            id: clear
            objectName: "forwardPickerClear"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            visible: searchField.text.length > 0
            text: "⊗"
            color: AppTheme.secondaryText
            font.pixelSize: AppFixedText.glyph16
            MouseArea { anchors.fill: parent; onClicked: searchField.clear() }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        width: 32; height: 32
        running: pickerState.loading
        visible: running
    }
    Text {
        textFormat: Text.PlainText
        objectName: "forwardPickerEmpty"
        anchors.centerIn: parent
        visible: !pickerState.loading && pickerState.shownTargets.length === 0
        text: "暂无会话"
        color: AppTheme.secondaryText
        font.pixelSize: AppTextSizes.body28
    }

    ListView {
        id: list
        objectName: "forwardTargetList"
        anchors { left: parent.left; right: parent.right; top: searchBox.bottom; bottom: confirm.top; margins: 16 }
        clip: true
        spacing: 8
        model: pickerState.shownTargets
        delegate: Rectangle {
            id: rowCard
            required property var modelData
            required property int index
            readonly property string conversationId: String(modelData.id)
            readonly property bool chosen: pickerState.selectedId === conversationId
            objectName: "forwardTarget_" + conversationId
            width: ListView.view.width
            height: 64
            radius: AppRadius.r12
            color: AppTheme.card
            border.width: chosen ? 1.5 : 0
            border.color: AppTheme.accent
            Behavior on border.width { NumberAnimation { duration: 180 } }
            Row {
                anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                spacing: 12
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22; height: 22; radius: AppRadius.r6
                    color: rowCard.chosen ? AppTheme.accent : "transparent"
                    border.width: 1.5
                    border.color: rowCard.chosen ? AppTheme.accent : AppTheme.border
                    Behavior on color { ColorAnimation { duration: 180 } }
                }
                AvatarView {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 44
                    radius: AppRadius.r12
                    name: pickerState.displayName(rowCard.modelData)
                    avatarUrl: rowCard.modelData.type === 1 ? (rowCard.modelData.group_avatar ?? "")
                                                             : (rowCard.modelData.peer_user_avatar ?? "")
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 22 - 44 - 24
                    spacing: 2
                    Text {
                        objectName: "forwardTargetName"
                        width: parent.width
                        text: pickerState.displayName(rowCard.modelData)
                        textFormat: Text.PlainText
                        font.pixelSize: AppTextSizes.body30
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                    }
                    Text {
                        readonly property string line: pickerState.preview(rowCard.modelData)
                        visible: line !== ""
                        width: parent.width
                        text: line
                        textFormat: Text.PlainText
                        font.pixelSize: AppTextSizes.caption24
                        color: AppTheme.secondaryText
                        elide: Text.ElideRight
                    }
                }
            }
            MouseArea { anchors.fill: parent; onClicked: pickerState.toggle(rowCard.conversationId) }
        }
    }

    Rectangle {
        id: confirm
        objectName: "forwardPickerConfirm"
        readonly property bool enabledButton: pickerState.selectedId !== ""
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        height: 48
        radius: AppRadius.r12
        color: enabledButton ? AppTheme.accent : AppTheme.controlBorder
        Text {
            textFormat: Text.PlainText
            objectName: "forwardPickerConfirmText"
            anchors.centerIn: parent
            text: confirm.enabledButton ? "确认转发" : "请选择联系人"
            color: AppTheme.onAccent
            font.pixelSize: AppTextSizes.body32
        }
        MouseArea {
            anchors.fill: parent
            enabled: confirm.enabledButton
            onClicked: page.finish(pickerState.selectedId)
        }
    }
}
