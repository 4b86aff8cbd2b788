pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Seams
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
    // {conversationId, conversation, title}: the search in this
    // conversation's messages and its pictures and videos, which the opener
    // shows.
    signal messageSearchRequested(var args)
    signal mediaGalleryRequested(var args)
    color: AppTheme.groupedBackground

    // A switch whose "on" colour the row chooses.
    component GroupSwitch: Switch {
        id: groupSwitch
        property color activeColor: AppTheme.accent
        padding: 0
        implicitWidth: 44; implicitHeight: 26
        indicator: Rectangle {
            implicitWidth: 44; implicitHeight: 26; radius: AppRadius.r13
            color: groupSwitch.checked ? groupSwitch.activeColor : AppTheme.border
            Behavior on color { ColorAnimation { duration: 150 } }
            Rectangle {
                x: groupSwitch.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 22; height: 22; radius: width / 2; color: AppTheme.card
                Behavior on x { NumberAnimation { duration: 150 } }
            }
        }
        contentItem: Item {}
    }

    // The white cards of the page.
    component GroupCard: Rectangle {
        radius: AppRadius.r12; color: AppTheme.card
        border.color: AppTheme.hairline; border.width: 1
    }

    Connections {
        target: page.pageState
        function onMembersPageRequested(args) { page.membersPageRequested(args) }
        function onProfileRequested(userId, conversationId) { ProfilePages.open(page, userId, conversationId) }
        function onMessageSearchRequested(args) { page.messageSearchRequested(args) }
        function onMediaGalleryRequested(args) { page.mediaGalleryRequested(args) }
        // The group is gone for me: this page and the chat under it go.
        function onCloseWithChat() { GroupPages.closeWithChat(page) }
        function onInviteSheetChanged() {
            if (page.pageState.inviteSheet)
                inviteSheet.open()
            else
                inviteSheet.close()
        }
        function onToast(kind, text) {
            AppToast.show(text, kind === "success" ? AppToast.Success : kind === "error" ? AppToast.Error : AppToast.Info)
        }
    }

    // One dialog for both of my texts; "kind" says which one it edits.
    AppDialog {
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
        readonly property TextField contentBody: TextField { id: editField; objectName: "groupTextEditField"; maximumLength: 20 }
        contentItem: editDialog.contentBody
        footer: Item {
            // As wide as its buttons: a dialog sized by its text keeps them inside.
            implicitWidth: editDialogButtons.implicitWidth + 2 * AppSpacing.s12
            implicitHeight: 52
            Row {
                id: editDialogButtons
                anchors { right: parent.right; rightMargin: AppSpacing.s12; verticalCenter: parent.verticalCenter }
                spacing: AppSpacing.s8
                AppButton { text: "取消"; onClicked: editDialog.reject() }
                AppButton { kind: "primary"; objectName: "groupTextEditOk"; text: "确定"; onClicked: editDialog.accept() }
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
    GroupModeSheet {
        id: modeSheet
        pageState: page.pageState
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

    GroupTransferSheet {
        id: transferSheet
        onCandidateChosen: function(userId, name) {
            transferDialog.targetId = userId
            transferDialog.targetName = name
            transferDialog.open()
        }
    }

    AppDialog {
        id: transferDialog
        objectName: "transferDialog"
        property string targetId
        property string targetName
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        modal: true
        enter: null; exit: null
        contentItem: Label {
            text: "确定要将群主转让给 \"" + transferDialog.targetName + "\" 吗？此操作不可撤销。"
            textFormat: Text.PlainText; wrapMode: Text.Wrap; color: AppTheme.titleText
        }
        footer: Item {
            implicitWidth: transferDialogButtons.implicitWidth + 2 * AppSpacing.s12
            implicitHeight: 52
            Row {
                id: transferDialogButtons
                anchors { right: parent.right; rightMargin: AppSpacing.s12; verticalCenter: parent.verticalCenter }
                spacing: AppSpacing.s8
                AppButton { text: "取消"; onClicked: transferDialog.reject() }
                AppButton {
                    objectName: "transferOk"; text: "确定"
                    kind: "destructive"
                    onClicked: transferDialog.accept()
                }
            }
        }
        onAccepted: page.pageState.transferOwner(targetId)
    }

    AppDialog {
        id: leaveDialog
        objectName: "groupLeaveDialog"
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        modal: true
        enter: null; exit: null
        contentItem: Label { textFormat: Text.PlainText; text: page.pageState.leaveLabel.length > 0 ? page.pageState.leaveQuestion() : ""; color: AppTheme.titleText }
        footer: Item {
            implicitWidth: leaveDialogButtons.implicitWidth + 2 * AppSpacing.s12
            implicitHeight: 52
            Row {
                id: leaveDialogButtons
                anchors { right: parent.right; rightMargin: AppSpacing.s12; verticalCenter: parent.verticalCenter }
                spacing: AppSpacing.s8
                AppButton { text: "取消"; onClicked: leaveDialog.reject() }
                AppButton {
                    objectName: "groupLeaveOk"; text: "确定"
                    kind: "destructive"
                    onClicked: leaveDialog.accept()
                }
            }
        }
        onAccepted: page.pageState.leave()
    }

    GroupInviteSheet {
        id: inviteSheet
        sheetState: page.pageState.inviteSheet
        onConfirmed: page.pageState.confirmInvite()
        onDismissed: page.pageState.closeInviteSheet()
    }

    // While the new avatar uploads: a spinner nobody can dismiss.
    Popup {
        id: avatarProgress
        objectName: "avatarProgressDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        enter: null; exit: null
        visible: page.pageState.avatarBusy
        background: Rectangle { color: AppTheme.card; radius: AppRadius.r12 }
        contentItem: BusyIndicator {
            objectName: "avatarProgressSpinner"
            running: avatarProgress.visible; width: 40; height: 40
        }
    }

    GroupPageHeader {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "群资料"
        onBack: DetailPane.closeDetailPage(page)
    }

    Flickable {
        objectName: "groupInfoScroll"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        contentHeight: column.height + 24
        clip: true
        Column {
            id: column
            x: 12; y: 12; width: page.width - 24; spacing: 12

            // Header: the avatar (a manager changes it), the name (a manager
            // renames), the role badge and the member count.
            GroupCard {
                id: headerCard
                objectName: "groupHeader"
                readonly property bool canEdit: page.pageState.isManager
                // 176 at the standard text size; taller as the text grows.
                width: parent.width; height: Math.max(176, memberCountLine.y + memberCountLine.height + 18)
                // The entrance, once: the avatar grows with an overshoot and
                // fades in, the name row slides up, the count fades in last.
                property real avatarGrow: 0.7
                property real avatarFade: 0
                property real nameSlide: 0.3
                property real nameFade: 0
                property real countFade: 0
                ParallelAnimation {
                    id: headerEntrance
                    objectName: "headerEntrance"
                    running: true
                    NumberAnimation {
                        target: headerCard; property: "avatarGrow"; from: 0.7; to: 1; duration: 300
                        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
                    }
                    NumberAnimation {
                        target: headerCard; property: "avatarFade"; from: 0; to: 1; duration: 240
                        easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                    SequentialAnimation {
                        PauseAnimation { duration: 150 }
                        NumberAnimation {
                            target: headerCard; property: "nameSlide"; from: 0.3; to: 0; duration: 240
                            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
                        }
                    }
                    SequentialAnimation {
                        PauseAnimation { duration: 150 }
                        NumberAnimation {
                            target: headerCard; property: "nameFade"; from: 0; to: 1; duration: 210
                            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                        }
                    }
                    SequentialAnimation {
                        PauseAnimation { duration: 270 }
                        NumberAnimation {
                            target: headerCard; property: "countFade"; from: 0; to: 1; duration: 180
                            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                        }
                    }
                    PauseAnimation { duration: 150 }  // the run lasts 600 ms
                }

                Item {
                    id: avatarBlock
                    objectName: "groupAvatar"
                    property real pressScale: 1
                    anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 18 }
                    width: 72; height: 72
                    scale: headerCard.avatarGrow * pressScale
                    opacity: headerCard.avatarFade
                    Behavior on pressScale { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
                    AvatarView {
                        anchors.fill: parent
                        size: 72
                        name: page.pageState.name
                        avatarUrl: page.pageState.avatarUrl
                    }
                    Rectangle {
                        objectName: "cameraBadge"
                        visible: headerCard.canEdit
                        anchors { right: parent.right; bottom: parent.bottom }
                        width: 24; height: 24; radius: width / 2; color: AppTheme.card
                        border.color: AppTheme.border
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "📷"; font.pixelSize: AppFixedText.glyph12; color: AppTheme.bodyText }
                    }
                    MouseArea {
                        objectName: "avatarTapArea"
                        anchors.fill: parent
                        enabled: headerCard.canEdit
                        onPressed: avatarBlock.pressScale = 0.92
                        onCanceled: avatarBlock.pressScale = 1
                        onReleased: avatarBlock.pressScale = 1
                        onClicked: page.pageState.changeAvatarFromPicker()
                    }
                }
                Row {
                    id: nameRow
                    objectName: "groupNameRow"
                    anchors { horizontalCenter: parent.horizontalCenter; top: avatarBlock.bottom; topMargin: 12 }
                    spacing: 6
                    opacity: headerCard.nameFade
                    transform: Translate { y: nameRow.height * headerCard.nameSlide }
                    Text {
                        objectName: "groupName"
                        width: Math.min(implicitWidth, headerCard.width - 120)
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.pageState.name; textFormat: Text.PlainText; elide: Text.ElideRight
                        font.pixelSize: AppTextSizes.title36; font.bold: true; color: AppTheme.titleText
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "renamePencil"
                        visible: headerCard.canEdit
                        anchors.verticalCenter: parent.verticalCenter
                        text: "✎"; font.pixelSize: AppFixedText.glyph15; color: AppTheme.secondaryText
                    }
                    Rectangle {
                        objectName: "roleBadge"
                        readonly property string label: page.pageState.isOwner ? "群主" : "管理员"
                        visible: page.pageState.isOwner || headerCard.canEdit
                        anchors.verticalCenter: parent.verticalCenter
                        width: roleText.implicitWidth + 12; height: 20; radius: height / 2
                        color: page.pageState.isOwner ? AppTheme.warningTint : AppTheme.accentTint
                        Text {
                            textFormat: Text.PlainText
                            id: roleText
                            anchors.centerIn: parent
                            text: parent.label; font.pixelSize: AppTextSizes.caption22
                            color: page.pageState.isOwner ? AppTheme.warningText : AppTheme.accent
                        }
                    }
                    TapHandler {
                        enabled: headerCard.canEdit
                        onTapped: editDialog.openFor("name", "群名称", page.pageState.name)
                    }
                }
                Text {
                    id: memberCountLine
                    textFormat: Text.PlainText
                    objectName: "groupMemberCountLine"
                    anchors { horizontalCenter: parent.horizontalCenter; top: nameRow.bottom; topMargin: 6 }
                    opacity: headerCard.countFade
                    text: page.pageState.memberCount + " 位成员"; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.small26
                }
            }

            // Members: the first five, then the invite tile.
            GroupCard {
                id: membersCard
                objectName: "groupMembers"
                width: parent.width; height: 132
                property real entrance: 0
                property real entranceSlide: 0
                opacity: entrance
                transform: Translate { y: membersCard.height * 0.15 * (1 - membersCard.entranceSlide) }
                Timer { interval: 200; running: true; onTriggered: membersEntrance.start() }
                ParallelAnimation {
                    id: membersEntrance
                    NumberAnimation {
                        target: membersCard; property: "entrance"; from: 0; to: 1; duration: 500
                        easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                    NumberAnimation {
                        target: membersCard; property: "entranceSlide"; from: 0; to: 1; duration: 500
                        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
                    }
                }
                Item {
                    id: membersHeader
                    objectName: "viewAllMembers"
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    height: 44
                    Row {
                        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        Text { textFormat: Text.PlainText; text: "群成员"; font.pixelSize: AppTextSizes.body30; font.bold: true; color: AppTheme.titleText }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "memberGridCount"
                            text: "(" + page.pageState.memberCount + ")"; font.pixelSize: AppTextSizes.body30; color: AppTheme.secondaryText
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        text: "查看全部 ›"; color: AppTheme.accent; font.pixelSize: AppTextSizes.small26
                    }
                    TapHandler { onTapped: page.pageState.openMembersPage() }
                }
                Flickable {
                    anchors { left: parent.left; right: parent.right; top: membersHeader.bottom; bottom: parent.bottom
                              leftMargin: 12; rightMargin: 12 }
                    contentWidth: strip.width
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true
                    Row {
                        id: strip
                        spacing: 14
                        Repeater {
                            model: page.pageState.previewMembers
                            delegate: DelayedEntrance {
                                id: memberEntrance
                                required property var modelData
                                required property int index
                                readonly property string userId: modelData.userId || ""
                                readonly property bool isOwnerTile: modelData.ownerMark === true
                                readonly property bool isAdminTile: modelData.adminMark === true
                                objectName: "memberTile_" + userId
                                delay: 200 + 50 * index
                                width: 52; height: 76
                                TapHandler { onTapped: page.pageState.openMember(memberEntrance.userId) }
                                GroupMemberAvatar {
                                    id: tileAvatar
                                    x: 4; width: 44; height: 44
                                    source: AvatarRules.pictureUrl(memberEntrance.modelData.avatarUrl
                                                                   || memberEntrance.modelData.avatar || "")
                                }
                                Rectangle {
                                    objectName: memberEntrance.isOwnerTile ? "ownerMark" : "adminMark"
                                    visible: memberEntrance.isOwnerTile || memberEntrance.isAdminTile
                                    x: tileAvatar.x + tileAvatar.width - 14; y: tileAvatar.height - 14
                                    width: 18; height: 18; radius: width / 2
                                    color: memberEntrance.isOwnerTile ? AppTheme.warning : AppTheme.accent
                                    border.color: AppTheme.card; border.width: 1.5
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: memberEntrance.isOwnerTile ? "★" : "◆"
                                        color: AppTheme.onAccent; font.pixelSize: AppFixedText.mark9
                                    }
                                }
                                Text {
                                    y: 50; width: 52
                                    horizontalAlignment: Text.AlignHCenter
                                    elide: Text.ElideRight; font.pixelSize: AppTextSizes.caption22; color: AppTheme.bodyText
                                    text: memberEntrance.modelData.shownName || ""
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                        DelayedEntrance {
                            id: inviteEntrance
                            objectName: "inviteTile"
                            delay: 200 + 50 * page.pageState.previewMembers.length
                            width: 52; height: 76
                            Rectangle {
                                x: 4; width: 44; height: 44; radius: width / 2
                                color: AppTheme.card; border.color: AppTheme.accent; border.width: 1
                                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "+"; color: AppTheme.accent; font.pixelSize: AppFixedText.glyph22 }
                            }
                            Text {
                                textFormat: Text.PlainText
                                y: 50; width: 52; horizontalAlignment: Text.AlignHCenter
                                text: "邀请"; font.pixelSize: AppTextSizes.caption22; color: AppTheme.bodyText
                            }
                            TapHandler { onTapped: page.pageState.requestInvite() }
                        }
                    }
                }
            }

            GroupCard {
                objectName: "groupBasicCard"
                width: parent.width; height: basic.height + 16
                Column {
                    id: basic
                    y: 8; width: parent.width
                    Text { textFormat: Text.PlainText; leftPadding: 12; bottomPadding: 4; text: "基本资料"; font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText }
                    GroupInfoRow {
                        objectName: "announcementRow"
                        iconName: "megaphone"; title: "群公告"; subtitleLines: 2
                        subtitle: page.pageState.announcementText.length > 0 ? page.pageState.announcementText : "暂无公告"
                        onTapped: page.announcementsRequested()
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        objectName: "groupQrRow"
                        visible: page.pageState.showQrRow
                        iconName: "qrCode"; title: "群聊二维码"
                        onTapped: page.qrCodeRequested()
                    }
                    Rectangle { visible: page.pageState.showQrRow; width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        objectName: "messageSearchRow"
                        iconName: "search"; title: "查找聊天记录"
                        onTapped: page.pageState.openMessageSearch()
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        objectName: "mediaGalleryRow"
                        iconName: "photo"; title: "图片与视频"
                        onTapped: page.pageState.openMediaGallery()
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        objectName: "groupIdRow"
                        iconName: "hash"; title: "群聊 ID（不含加群功能）"
                        value: page.pageState.shortGroupId
                        chevron: false; tappable: false
                        AppIcon {
                            objectName: "copyGroupIdButton"
                            anchors.verticalCenter: parent.verticalCenter
                            name: "copy"; size: 18; color: AppTheme.secondaryText
                            TapHandler {
                                onTapped: {
                                    if (GroupPages.copyText(page.pageState.groupId))
                                        AppToast.show("群聊 ID 已复制", AppToast.Success)
                                    else
                                        AppToast.show("复制失败", AppToast.Error)
                                }
                            }
                        }
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        objectName: "myNicknameRow"
                        iconName: "card"; title: "我在本群昵称"
                        value: page.pageState.myNickname.length > 0 ? page.pageState.myNickname : "未设置"
                        onTapped: editDialog.openFor("nickname", "我在本群昵称", page.pageState.myNickname)
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        objectName: "remarkRow"
                        iconName: "edit"; title: "群备注"
                        value: page.pageState.remark.length > 0 ? page.pageState.remark : "未设置"
                        onTapped: editDialog.openFor("remark", "群备注", page.pageState.remark)
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        iconName: "bellOff"; title: "消息免打扰"; chevron: false; tappable: false
                        GroupSwitch {
                            objectName: "mutedSwitch"
                            checked: page.pageState.muted
                            onToggled: page.pageState.setMuted(checked)
                        }
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        iconName: "bookmark"; title: "保存到通讯录"; chevron: false; tappable: false
                        GroupSwitch {
                            objectName: "savedToContactsSwitch"
                            checked: page.pageState.savedToContacts
                            onToggled: page.pageState.setSavedToContacts(checked)
                        }
                    }
                }
            }

            GroupCard {
                objectName: "groupManageCard"
                visible: page.pageState.isManager
                width: parent.width; height: manage.height + 16
                Column {
                    id: manage
                    y: 8; width: parent.width
                    Text { textFormat: Text.PlainText; leftPadding: 12; bottomPadding: 4; text: "群管理"; font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText }
                    GroupInfoRow {
                        id: joinRequestsRow
                        objectName: "joinRequestsRow"
                        readonly property int pending: page.pageState.pendingJoinRequestCount
                        iconName: "personAdd"; iconColor: AppTheme.accent; iconBackground: AppTheme.accentTint; title: "入群申请"
                        onTapped: page.joinRequestsRequested()
                        Rectangle {
                            objectName: "pendingBadge"
                            readonly property string label: joinRequestsRow.pending > 99 ? "99+" : String(joinRequestsRow.pending)
                            visible: joinRequestsRow.pending > 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(20, badgeLabel.implicitWidth + 10); height: 18; radius: height / 2
                            color: AppTheme.danger
                            Text {
                                textFormat: Text.PlainText
                                id: badgeLabel
                                anchors.centerIn: parent
                                text: parent.label; color: AppTheme.onAccent; font.pixelSize: AppTextSizes.caption22; font.bold: true
                            }
                        }
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        objectName: "joinModeRow"
                        iconName: "link"; iconColor: AppTheme.teal; iconBackground: AppTheme.successTint; title: "加群方式"
                        value: page.pageState.joinModeLabel
                        onTapped: modeSheet.openFor("join", "加群方式", page.pageState.joinMode,
                                                    [{ value: 0, text: "不限制 — 任何人可直接加入" },
                                                     { value: 1, text: "成员拉人 — 群成员可邀请" },
                                                     { value: 2, text: "仅管理员 — 仅管理员可邀请" }])
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        iconName: "clock"; iconColor: AppTheme.success; iconBackground: AppTheme.successTint; title: "新成员可查看历史"
                        chevron: false; tappable: false
                        GroupSwitch {
                            objectName: "historyVisibleSwitch"
                            checked: page.pageState.historyVisible
                            onToggled: page.pageState.setHistoryVisible(checked)
                        }
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        iconName: "mute"; iconColor: AppTheme.danger; iconBackground: AppTheme.dangerTint; title: "全员禁言"
                        chevron: false; tappable: false
                        GroupSwitch {
                            objectName: "muteAllSwitch"
                            activeColor: AppTheme.warning
                            checked: page.pageState.muteAll
                            onToggled: page.pageState.setMuteAll(checked)
                        }
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        iconName: "linkOff"; iconColor: AppTheme.danger; iconBackground: AppTheme.dangerTint; title: "禁止发送链接"
                        chevron: false; tappable: false
                        GroupSwitch {
                            objectName: "blockLinksSwitch"
                            activeColor: AppTheme.warning
                            checked: page.pageState.blockLinks
                            onToggled: page.pageState.setBlockLinks(checked)
                        }
                    }
                    Rectangle { width: parent.width - 54; x: 54; height: 1; color: AppTheme.divider }
                    GroupInfoRow {
                        objectName: "addFriendModeRow"
                        iconName: "personAdd"; iconColor: AppTheme.warning; iconBackground: AppTheme.warningTint; title: "允许添加好友"
                        value: page.pageState.addFriendModeLabel
                        onTapped: modeSheet.openFor("addFriend", "允许添加好友", page.pageState.addFriendMode,
                                                    [{ value: 0, text: "所有人 — 任何人可通过群添加好友" },
                                                     { value: 1, text: "仅群主 — 仅群主可添加" },
                                                     { value: 2, text: "仅管理员 — 仅管理员及群主可添加" }])
                    }
                }
            }

            GroupCard {
                objectName: "groupOwnerCard"
                visible: page.pageState.isOwner
                width: parent.width; height: owner.height + 16
                Column {
                    id: owner
                    y: 8; width: parent.width
                    Text { textFormat: Text.PlainText; leftPadding: 12; bottomPadding: 4; text: "群主操作"; font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText }
                    GroupInfoRow {
                        objectName: "transferOwnerRow"
                        iconName: "swap"; iconColor: AppTheme.violet; iconBackground: AppTheme.violetTint; title: "转让群主"
                        onTapped: page.pickNewOwner()
                    }
                }
            }

            // Red and filled for the owner's disband, outlined for a quit.
            AppButton {
                objectName: "leaveButton"
                kind: "destructive"
                outlined: !page.pageState.isOwner
                width: parent.width; height: 48
                text: page.pageState.leaveLabel
                onClicked: leaveDialog.open()
            }
        }
    }
}
