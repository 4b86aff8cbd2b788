pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Groups

// "群成员": search, the sorted list, the action sheet by role and the bulk
// removal of inactive members. The list is the state's; nothing here
// edits it.
Rectangle {
    id: page
    objectName: "groupMembersPage"
    required property GroupMembersPageState pageState
    // The member whose action sheet is open.
    property string sheetUserId
    property var sheetActions: []
    color: AppTheme.pageBackground

    Connections {
        target: page.pageState
        function onToast(text) { AppToast.show(text, AppToast.Info) }
        // A member tapped: the person's profile, reached through this group.
        function onOpenProfile(userId, isFriend, conversationId) { ProfilePages.open(page, userId, conversationId) }
    }
    Component.onDestruction: pageState.close()

    function openSheet(userId) {
        const actions = pageState.memberActions(userId)
        if (actions.length === 0)
            return
        sheetUserId = userId
        sheetActions = actions
        sheet.open()
    }

    GroupPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: page.pageState.title
        onBack: DetailPane.closeDetailPage(page)
        AppIcon {
            objectName: "inactiveFilterButton"
            visible: page.pageState.myRole >= 1 && !page.pageState.inactiveMode
            name: "filter"; size: 20; color: AppTheme.titleText
            TapHandler { onTapped: page.pageState.enterInactiveMode() }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "removeSelectedButton"
            visible: page.pageState.inactiveMode && page.pageState.selection.length > 0
            text: page.pageState.removeLabel; color: AppTheme.danger; font.pixelSize: AppTextSizes.body30
            TapHandler { onTapped: confirmRemove.open() }
        }
    }

    TextField {
        id: search
        objectName: "memberSearchField"
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 12 }
        placeholderText: "搜索群成员"
        leftPadding: 30
        onTextEdited: page.pageState.setQuery(text)
        AppIcon { x: 10; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 14; color: AppTheme.secondaryText }
        Text {
            textFormat: Text.PlainText
            objectName: "memberSearchClear"
            visible: search.text.length > 0
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            text: "✕"; color: AppTheme.secondaryText
            TapHandler { onTapped: { search.clear(); page.pageState.setQuery("") } }
        }
    }

    Row {
        id: inactiveRow
        objectName: "inactiveRow"
        visible: page.pageState.inactiveMode
        anchors { left: parent.left; right: parent.right; top: search.bottom; margins: 12 }
        height: visible ? 40 : 0
        spacing: 8
        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "未发言超过"; color: AppTheme.titleText }
        AppComboBox {
            id: monthsBox
            objectName: "monthsBox"
            anchors.verticalCenter: parent.verticalCenter
            readonly property var choices: [1, 2, 3, 6, 12]
            textRole: "text"
            model: choices.map(function(n) { return { text: n + " 个月" } })
            currentIndex: choices.indexOf(page.pageState.months)
            onActivated: function(index) { page.pageState.setMonths(choices[index]) }
        }
        AppButton { objectName: "inactiveCancelButton"; text: "取消"; onClicked: page.pageState.leaveInactiveMode() }
        AppButton { objectName: "selectAllButton"; text: "全选"; onClicked: page.pageState.selectAllShown() }
    }

    ListView {
        id: list
        objectName: "memberList"
        anchors { left: parent.left; right: parent.right; top: inactiveRow.visible ? inactiveRow.bottom : search.bottom
                  bottom: parent.bottom; topMargin: 8 }
        clip: true
        model: page.pageState.visibleMembers
        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "memberRow_" + modelData.userId
            width: list.width; height: 60
            color: AppTheme.card
            GroupMemberAvatar {
                id: rowAvatar
                x: 16; anchors.verticalCenter: parent.verticalCenter
                source: row.modelData.avatarUrl || ""
            }
            Row {
                anchors { left: rowAvatar.right; leftMargin: 12; right: check.left; rightMargin: 8
                          verticalCenter: parent.verticalCenter }
                spacing: 6
                Text {
                    objectName: "memberName"
                    text: row.modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight
                    width: Math.min(implicitWidth, parent.width - 60)
                    font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText
                }
                Rectangle {
                    visible: row.modelData.role >= 1
                    anchors.verticalCenter: parent.verticalCenter
                    width: tag.implicitWidth + 8; height: 18; radius: AppRadius.r3
                    color: row.modelData.role === 2 ? AppTheme.warning : AppTheme.messageAccent
                    Text { textFormat: Text.PlainText; id: tag; anchors.centerIn: parent; text: row.modelData.roleLabel; color: AppTheme.onAccent; font.pixelSize: AppTextSizes.caption22 }
                }
            }
            Rectangle {
                id: check
                objectName: "memberCheck"
                visible: page.pageState.inactiveMode
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                width: visible ? 20 : 0; height: 20; radius: height / 2
                border.color: row.modelData.selected ? AppTheme.danger : AppTheme.controlBorder
                color: row.modelData.selected ? AppTheme.danger : AppTheme.card
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: row.modelData.selected; text: "✓"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph12 }
            }
            Rectangle {
                visible: row.index < list.count - 1
                anchors { left: parent.left; leftMargin: 68; right: parent.right; bottom: parent.bottom }
                height: 1; color: AppTheme.divider
            }
            TapHandler {
                acceptedButtons: Qt.LeftButton
                onTapped: {
                    if (page.pageState.inactiveMode)
                        page.pageState.toggleSelected(row.modelData.userId)
                    else
                        page.pageState.openMember(row.modelData.userId)
                }
                onLongPressed: page.openSheet(row.modelData.userId)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: page.openSheet(row.modelData.userId)
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "membersEmptyText"
        visible: list.count === 0
        anchors.centerIn: list
        text: page.pageState.emptyText; color: AppTheme.secondaryText
    }

    // The action sheet of one row, at the bottom, without a title.
    Popup {
        id: sheet
        objectName: "memberActionSheet"
        modal: true
        // No transitions: the controls are where they stay from the first frame.
        enter: null; exit: null
        // At the bottom of the window, whatever the page's own size.
        parent: T.Overlay.overlay
        width: parent ? parent.width : 0
        y: parent ? parent.height - height : 0
        padding: 0
        background: Rectangle { color: AppTheme.inputFill; radius: AppRadius.r12 }
        // The height follows the actions: the sheet rises by as much.
        height: sheetColumn.implicitHeight
        Column {
            id: sheetColumn
            width: sheet.width
            Repeater {
                model: page.sheetActions
                delegate: AppButton {
                    required property var modelData
                    objectName: "memberAction_" + modelData.action
                    kind: modelData.destructive ? "destructive" : "secondary"
                    width: sheet.width; height: 48; flat: true
                    text: modelData.label
                    onClicked: {
                        const action = modelData.action
                        sheet.close()
                        page.pageState.runMemberAction(page.sheetUserId, action)
                    }
                }
            }
            AppButton {
                objectName: "memberActionCancel"
                width: sheet.width; height: 52; flat: true
                text: "取消"
                onClicked: sheet.close()
            }
        }
    }

    AppDialog {
        id: confirmRemove
        objectName: "confirmRemoveDialog"
        anchors.centerIn: parent
        modal: true
        // No transitions: the controls are where they stay from the first frame.
        enter: null; exit: null
        closePolicy: Popup.NoAutoClose
        contentItem: Label {
            textFormat: Text.PlainText
            // Re-read whenever the selection changes.
            text: page.pageState.selection.length >= 0 ? page.pageState.confirmRemoveText() : ""
            color: AppTheme.titleText
        }
        footer: Item {
            // As wide as its buttons: a dialog sized by its text keeps them inside.
            implicitWidth: confirmRemoveButtons.implicitWidth + 2 * AppSpacing.s12
            implicitHeight: 52
            Row {
                id: confirmRemoveButtons
                anchors { right: parent.right; rightMargin: AppSpacing.s12; verticalCenter: parent.verticalCenter }
                spacing: AppSpacing.s8
                AppButton { objectName: "confirmRemoveCancel"; text: "取消"; onClicked: confirmRemove.reject() }
                AppButton {
                    objectName: "confirmRemoveOk"; text: "确定移除"
                    kind: "destructive"
                    onClicked: confirmRemove.accept()
                }
            }
        }
        onAccepted: page.pageState.removeSelected()
    }
}
