import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Shell
import Quorvane.Groups

// "群资料": header, members, basic information and, for managers, the
// management card. Everything shown comes from the page state.
Rectangle {
    id: page
    objectName: "groupInfoPage"
    required property GroupInfoPageState pageState
    // {conversationId, isManager, isOwner, addFriendMode}: the opener pushes
    // the member list.
    signal membersPageRequested(var args)
    signal joinRequestsRequested()
    signal announcementsRequested()
    signal qrCodeRequested()
    color: "#F5F6F7"

    Connections {
        target: page.pageState
        function onMembersPageRequested(args) { page.membersPageRequested(args) }
        function onToast(kind, text) {
            AppToast.show(text, kind === "success" ? AppToast.Success : kind === "error" ? AppToast.Error : AppToast.Info)
        }
    }

    // One dialog for both of my texts; "kind" says which one it edits.
    Dialog {
        id: editDialog
        objectName: "groupTextEditDialog"
        property string kind
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        modal: true
        enter: null; exit: null
        function openFor(kind, title, current) {
            editDialog.kind = kind
            editDialog.title = title
            editField.maximumLength = kind === "name" ? 30 : 20
            editField.text = current
            open()
            editField.forceActiveFocus()
        }
        contentItem: TextField { id: editField; objectName: "groupTextEditField"; maximumLength: 20 }
        footer: Item {
            implicitHeight: 52
            Row {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 8
                Button { text: "取消"; onClicked: editDialog.reject() }
                Button { objectName: "groupTextEditOk"; text: "确定"; onClicked: editDialog.accept() }
            }
        }
        onAccepted: {
            if (kind === "nickname")
                page.pageState.setMyNickname(editField.text)
            else if (kind === "name")
                page.pageState.rename(editField.text)
            else
                page.pageState.setRemark(editField.text)
        }
    }

    // The bottom sheet of one mode: three options, the current one marked;
    // choosing any (the current one too) sends it.
    Popup {
        id: modeSheet
        objectName: "groupModeSheet"
        property string title
        property int current
        property var options: []
        // "join" or "addFriend": which mode a choice sets.
        property string kind
        modal: true
        enter: null; exit: null
        // At the bottom of the window, whatever the page's own size.
        parent: T.Overlay.overlay
        width: parent ? parent.width : 0
        y: parent ? parent.height - height : 0
        padding: 12
        background: Rectangle { color: "white"; radius: 12 }
        function openFor(kind, title, current, options) {
            modeSheet.kind = kind
            modeSheet.title = title
            modeSheet.current = current
            modeSheet.options = options
            open()
        }
        // The height follows the options: the sheet rises by as much.
        height: sheetColumn.implicitHeight + topPadding + bottomPadding
        Column {
            id: sheetColumn
            width: modeSheet.availableWidth
            spacing: 4
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 36; height: 4; radius: 2; color: "#DEE0E3" }
            Text { text: modeSheet.title; font.pixelSize: 16; font.weight: Font.DemiBold; color: "#1F2329" }
            Repeater {
                model: modeSheet.options
                delegate: Rectangle {
                    id: option
                    required property var modelData
                    objectName: "modeOption_" + modelData.value
                    width: modeSheet.availableWidth; height: 44; color: "white"
                    readonly property bool isCurrent: modelData.value === modeSheet.current
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: option.modelData.text
                        font.bold: option.isCurrent
                        color: option.isCurrent ? "#1A6DFF" : "#1F2329"
                    }
                    Text {
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        visible: option.isCurrent; text: "✓"; color: "#1A6DFF"
                    }
                    TapHandler {
                        onTapped: {
                            const value = option.modelData.value
                            modeSheet.close()
                            if (modeSheet.kind === "join")
                                page.pageState.setJoinMode(value)
                            else
                                page.pageState.setAddFriendMode(value)
                        }
                    }
                }
            }
        }
    }

    // The new owner: one of the other members, then a confirmation.
    function pickNewOwner() {
        const candidates = pageState.transferCandidates()
        if (candidates.length === 0) {
            AppToast.show("暂无可转让成员", AppToast.Info)
            return
        }
        transferSheet.candidates = candidates
        transferSheet.open()
    }

    Popup {
        id: transferSheet
        objectName: "transferSheet"
        property var candidates: []
        modal: true
        enter: null; exit: null
        parent: T.Overlay.overlay
        width: parent ? parent.width : 0
        height: Math.min(transferColumn.implicitHeight + topPadding + bottomPadding, parent ? parent.height * 0.85 : 0)
        y: parent ? parent.height - height : 0
        padding: 12
        background: Rectangle { color: "white"; radius: 12 }
        Column {
            id: transferColumn
            width: transferSheet.availableWidth
            spacing: 4
            Text { text: "选择新群主"; font.pixelSize: 16; font.weight: Font.DemiBold; color: "#1F2329" }
            Repeater {
                model: transferSheet.candidates
                delegate: Rectangle {
                    id: candidate
                    required property var modelData
                    readonly property string shownName: modelData.myNickname || modelData.displayName || ""
                    objectName: "transferCandidate_" + modelData.userId
                    width: transferColumn.width; height: 52; color: "white"
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: candidate.shownName; textFormat: Text.PlainText; color: "#1F2329"
                    }
                    Text { anchors { right: parent.right; verticalCenter: parent.verticalCenter } text: "›"; color: "#8F959E" }
                    TapHandler {
                        onTapped: {
                            transferSheet.close()
                            transferDialog.targetId = candidate.modelData.userId || ""
                            transferDialog.targetName = candidate.shownName
                            transferDialog.open()
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: transferDialog
        objectName: "transferDialog"
        property string targetId
        property string targetName
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        modal: true
        enter: null; exit: null
        contentItem: Text {
            text: "确定要将群主转让给 \"" + transferDialog.targetName + "\" 吗？此操作不可撤销。"
            textFormat: Text.PlainText; wrapMode: Text.Wrap; color: "#1F2329"
        }
        footer: Item {
            implicitHeight: 52
            Row {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 8
                Button { text: "取消"; onClicked: transferDialog.reject() }
                Button {
                    objectName: "transferOk"; text: "确定"; palette.buttonText: "#FF4757"
                    onClicked: transferDialog.accept()
                }
            }
        }
        onAccepted: page.pageState.transferOwner(targetId)
    }

    Dialog {
        id: leaveDialog
        objectName: "groupLeaveDialog"
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        modal: true
        enter: null; exit: null
        contentItem: Text { text: page.pageState.leaveLabel.length > 0 ? page.pageState.leaveQuestion() : ""; color: "#1F2329" }
        footer: Item {
            implicitHeight: 52
            Row {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 8
                Button { text: "取消"; onClicked: leaveDialog.reject() }
                Button {
                    objectName: "groupLeaveOk"; text: "确定"; palette.buttonText: "#FF4757"
                    onClicked: leaveDialog.accept()
                }
            }
        }
        onAccepted: page.pageState.leave()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 24
        clip: true
        Column {
            id: column
            x: 12; y: 12; width: page.width - 24; spacing: 12

            Text { text: "群资料"; font.pixelSize: 17; font.weight: Font.DemiBold; color: "#1F2329" }

            Rectangle {
                objectName: "groupHeader"
                width: parent.width; height: 72; radius: 8; color: "white"
                Rectangle {
                    id: avatar
                    x: 12; anchors.verticalCenter: parent.verticalCenter
                    width: 48; height: 48; radius: 24; color: "#0089FF"
                    Text {
                        anchors.centerIn: parent; color: "white"; font.pixelSize: 18
                        text: page.pageState.name.length > 0 ? page.pageState.name.charAt(0) : ""
                        textFormat: Text.PlainText
                    }
                }
                Column {
                    anchors { left: avatar.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "groupName"; text: page.pageState.name; font.pixelSize: 16
                        font.weight: Font.Medium; textFormat: Text.PlainText; color: "#1F2329"
                        TapHandler {
                            enabled: page.pageState.isManager
                            onTapped: editDialog.openFor("name", "群名称", page.pageState.name)
                        }
                    }
                    Text { text: page.pageState.memberCount + " 位成员"; color: "#8F959E"; font.pixelSize: 13 }
                }
            }

            Rectangle {
                objectName: "groupMembers"
                width: parent.width; height: 84; radius: 8; color: "white"
                Text {
                    objectName: "viewAllMembers"
                    anchors { right: parent.right; rightMargin: 12; top: parent.top; topMargin: 4 }
                    text: "查看全部 ›"; color: "#1A6DFF"; font.pixelSize: 12
                    TapHandler { onTapped: page.pageState.openMembersPage() }
                }
                Row {
                    x: 12; y: 12; spacing: 12
                    Repeater {
                        model: page.pageState.previewMembers
                        delegate: Column {
                            id: memberTile
                            required property var modelData
                            spacing: 4
                            Rectangle { width: 40; height: 40; radius: 20; color: "#E5E6EB" }
                            Text {
                                width: 40; elide: Text.ElideRight; font.pixelSize: 11; color: "#646A73"
                                text: memberTile.modelData.myNickname || memberTile.modelData.displayName || ""
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "groupBasicCard"
                width: parent.width; height: basic.height + 16; radius: 8; color: "white"
                Column {
                    id: basic
                    x: 12; y: 8; width: parent.width - 24; spacing: 10
                    Text {
                        objectName: "announcementRow"
                        width: parent.width; elide: Text.ElideRight; color: "#1F2329"; textFormat: Text.PlainText
                        maximumLineCount: 2; wrapMode: Text.Wrap
                        text: "群公告  " + (page.pageState.announcementText.length > 0 ? page.pageState.announcementText : "暂无公告")
                        TapHandler { onTapped: page.announcementsRequested() }
                    }
                    Text {
                        objectName: "groupQrRow"; visible: page.pageState.showQrRow; text: "群聊二维码"; color: "#1F2329"
                        TapHandler { onTapped: page.qrCodeRequested() }
                    }
                    Text { text: "查找聊天记录"; color: "#1F2329" }
                    Text {
                        objectName: "myNicknameRow"
                        width: parent.width; elide: Text.ElideRight; color: "#1F2329"; textFormat: Text.PlainText
                        text: "我在本群昵称  " + (page.pageState.myNickname.length > 0 ? page.pageState.myNickname : "未设置")
                        TapHandler { onTapped: editDialog.openFor("nickname", "我在本群昵称", page.pageState.myNickname) }
                    }
                    Text {
                        objectName: "remarkRow"
                        width: parent.width; elide: Text.ElideRight; color: "#1F2329"; textFormat: Text.PlainText
                        text: "群备注  " + (page.pageState.remark.length > 0 ? page.pageState.remark : "未设置")
                        TapHandler { onTapped: editDialog.openFor("remark", "群备注", page.pageState.remark) }
                    }
                    Switch {
                        objectName: "mutedSwitch"; text: "消息免打扰"
                        checked: page.pageState.muted
                        onToggled: page.pageState.setMuted(checked)
                    }
                    Switch {
                        objectName: "savedToContactsSwitch"; text: "保存到通讯录"
                        checked: page.pageState.savedToContacts
                        onToggled: page.pageState.setSavedToContacts(checked)
                    }
                }
            }

            Rectangle {
                objectName: "groupManageCard"
                visible: page.pageState.isManager
                width: parent.width; height: manage.height + 16; radius: 8; color: "white"
                Column {
                    id: manage
                    x: 12; y: 8; width: parent.width - 24; spacing: 6
                    Text { text: "群管理"; font.weight: Font.Medium; color: "#1F2329" }
                    Switch {
                        objectName: "muteAllSwitch"; text: "全员禁言"
                        checked: page.pageState.muteAll
                        onToggled: page.pageState.setMuteAll(checked)
                    }
                    Switch {
                        objectName: "blockLinksSwitch"; text: "禁止发送链接"
                        checked: page.pageState.blockLinks
                        onToggled: page.pageState.setBlockLinks(checked)
                    }
                    Text {
                        objectName: "joinModeRow"
                        text: "加群方式  " + page.pageState.joinModeLabel; color: "#1F2329"
                        TapHandler {
                            onTapped: modeSheet.openFor("join", "加群方式", page.pageState.joinMode,
                                                        [{ value: 0, text: "不限制 — 任何人可直接加入" },
                                                         { value: 1, text: "成员拉人 — 群成员可邀请" },
                                                         { value: 2, text: "仅管理员 — 仅管理员可邀请" }])
                        }
                    }
                    Switch {
                        objectName: "historyVisibleSwitch"; text: "新成员可查看历史"
                        checked: page.pageState.historyVisible
                        onToggled: page.pageState.setHistoryVisible(checked)
                    }
                    Text {
                        objectName: "addFriendModeRow"
                        text: "允许添加好友  " + page.pageState.addFriendModeLabel; color: "#1F2329"
                        TapHandler {
                            onTapped: modeSheet.openFor("addFriend", "允许添加好友", page.pageState.addFriendMode,
                                                        [{ value: 0, text: "所有人 — 任何人可通过群添加好友" },
                                                         { value: 1, text: "仅群主 — 仅群主可添加" },
                                                         { value: 2, text: "仅管理员 — 仅管理员及群主可添加" }])
                        }
                    }
                    Text {
                        objectName: "joinRequestsRow"; color: "#1F2329"
                        text: "入群申请" + (page.pageState.pendingJoinRequestCount > 0 ? "  " + page.pageState.pendingJoinRequestCount : "")
                        TapHandler { onTapped: page.joinRequestsRequested() }
                    }
                    Text {
                        objectName: "transferOwnerRow"; visible: page.pageState.isOwner; text: "转让群主"; color: "#1F2329"
                        TapHandler { onTapped: page.pickNewOwner() }
                    }
                }
            }

            Button {
                objectName: "leaveButton"
                width: parent.width
                text: page.pageState.leaveLabel
                palette.buttonText: "#FF4757"
                onClicked: leaveDialog.open()
            }
        }
    }
}
