import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Contacts

// "好友设置": remark, the two moments switches, delete (the history stays)
// and block or unblock, each confirmed in a dialog that only its buttons
// close.
Rectangle {
    id: page
    objectName: "friendSettingsPage"
    property var args: ({})
    readonly property alias settingsState: settingsState
    color: AppTheme.pageBackground

    FriendSettingsPageState {
        id: settingsState
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : type === "success" ? AppToast.Success : AppToast.Info)
        }
        onLeaveRequested: {
            const pane = DetailPane.maybeOf(page)
            if (pane)
                pane.clear()
            else
                DetailPane.closeDetailPage(page)
        }
    }
    Component.onCompleted: settingsState.start(page.args || {})

    function openShareCardPicker() {
        const component = Qt.createComponent(FeaturePages.urlOf(FeaturePages.ShareCardPicker))
        if (component.status !== Component.Ready)
            return
        const a = page.args || {}
        const picker = component.createObject(null, { userId: a.userId || "", name: a.name || "",
                                                      avatarUrl: a.avatar || "", username: a.username || a.userId || "",
                                                      isGroup: false })
        if (picker)
            DetailPane.pushDetailPage(page, picker)
    }

    ProfilePageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "好友设置"
        onBack: DetailPane.closeDetailPage(page)
    }

    Flickable {
        anchors { top: header.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, 560)
        contentHeight: groups.height + 24
        clip: true
        Column {
            id: groups
            x: 12; y: 12
            width: parent.width - 24
            spacing: 12

            Rectangle {
                width: parent.width; height: 64; radius: AppRadius.r12; color: AppTheme.card
                Column {
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    Text { textFormat: Text.PlainText; text: "好友备注"; font.pixelSize: AppTextSizes.body32; color: AppTheme.titleText }
                    Text {
                        objectName: "friendRemarkText"
                        text: settingsState.remark !== "" ? settingsState.remark : "未设置备注"
                        textFormat: Text.PlainText; font.pixelSize: AppTextSizes.small26; color: AppTheme.secondaryText
                    }
                }
                TapHandler { objectName: "friendRemarkRow"; onTapped: remarkDialog.open() }
            }

            Rectangle {
                width: parent.width; height: switches.height; radius: AppRadius.r12; color: AppTheme.card
                Column {
                    id: switches
                    width: parent.width
                    SwitchRow {
                        label: "不让他看我的朋友圈"
                        switchName: "hideMyMomentsSwitch"
                        checked: settingsState.hideMyMoments
                        onToggledTo: function(on) { settingsState.setHideMyMoments(on) }
                    }
                    Rectangle { x: 16; width: parent.width - 16; height: 1; color: AppTheme.divider }
                    SwitchRow {
                        label: "不看他的朋友圈"
                        switchName: "hideHisMomentsSwitch"
                        checked: settingsState.hideHisMoments
                        onToggledTo: function(on) { settingsState.setHideHisMoments(on) }
                    }
                }
            }

            // The friend's card, sent into a conversation the picker offers.
            Rectangle {
                objectName: "shareCardRow"
                visible: FeaturePages.has(FeaturePages.ShareCardPicker)
                width: parent.width; height: 64; radius: AppRadius.r12; color: AppTheme.card
                Column {
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    Text { textFormat: Text.PlainText; text: "分享名片"; font.pixelSize: AppTextSizes.body32; color: AppTheme.titleText }
                    Text { textFormat: Text.PlainText; text: "将对方名片转发给其他人"; font.pixelSize: AppTextSizes.small26; color: AppTheme.secondaryText }
                }
                TapHandler { onTapped: page.openShareCardPicker() }
            }

            Rectangle {
                width: parent.width; height: danger.height; radius: AppRadius.r12; color: AppTheme.card
                Column {
                    id: danger
                    width: parent.width
                    ProfileActionRow {
                        objectName: "deleteFriendRow"
                        width: parent.width; label: "删除好友"; labelColor: AppTheme.danger
                        subtitle: "删除后聊天记录仍会保留"
                        icon: "person"; iconColor: AppTheme.danger
                        onTapped: confirm.ask("删除好友", settingsState.deleteMessage(), "删除", true, settingsState.deleteFriend)
                    }
                    Rectangle { x: 16; width: parent.width - 16; height: 1; color: AppTheme.divider }
                    ProfileActionRow {
                        objectName: settingsState.blocked ? "unblockFriendRow" : "blockFriendRow"
                        width: parent.width; label: settingsState.blockRowTitle; labelColor: AppTheme.danger
                        subtitle: settingsState.blockRowSubtitle
                        icon: "close"; iconColor: AppTheme.danger
                        busy: settingsState.busy
                        onTapped: settingsState.blocked
                                  ? confirm.ask("解除拉黑", settingsState.unblockMessage(), "确定", false, settingsState.unblock)
                                  : confirm.ask("拉黑好友", settingsState.blockMessage(), "拉黑", true, settingsState.block)
                    }
                }
            }
        }
    }

    component SwitchRow: Item {
        id: switchRow
        property string label
        property string switchName
        property bool checked
        signal toggledTo(bool on)
        width: parent ? parent.width : 0; height: 52
        Text { textFormat: Text.PlainText; anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
               text: switchRow.label; font.pixelSize: AppTextSizes.body32; color: AppTheme.titleText }
        Switch {
            objectName: switchRow.switchName
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            checked: switchRow.checked
            onToggled: switchRow.toggledTo(checked)
        }
    }

    AppDialog {
        id: confirm
        objectName: "friendSettingsConfirmDialog"
        property string body
        property string confirmText
        property bool destructive
        property var action: null
        function ask(t, b, c, d, a) { title = t; body = b; confirmText = c; destructive = d; action = a; open() }
        anchors.centerIn: parent
        width: 360
        modal: true
        closePolicy: Popup.NoAutoClose
        contentItem: Text { text: confirm.body; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: AppTheme.titleText }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 12; spacing: 12
            AppButton {
                objectName: "friendSettingsConfirmButton"
                kind: confirm.destructive ? "destructive" : "primary"
                text: confirm.confirmText
                onClicked: { const a = confirm.action; confirm.close(); if (a) a() }
            }
            AppButton { objectName: "friendSettingsCancelButton"; text: "取消"; onClicked: confirm.close() }
        }
    }

    AppDialog {
        id: remarkDialog
        objectName: "friendRemarkDialog"
        anchors.centerIn: parent
        width: 360
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "设置备注"
        onAboutToShow: { remarkInput.text = settingsState.remark; remarkInput.forceActiveFocus() }
        readonly property Column contentBody: Column {
            spacing: 6
            TextField {
                id: remarkInput
                objectName: "friendRemarkField"
                width: parent.width
                placeholderText: "输入备注名（最多20字）"
                maximumLength: 20
                onAccepted: remarkOk.clicked()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "friendRemarkCounter"
                anchors.right: parent.right
                text: remarkInput.text.length + "/20"
                color: settingsState.remarkCounterWarns(remarkInput.text) ? AppTheme.danger : AppTheme.secondaryText
                font.pixelSize: AppTextSizes.caption24
            }
        }
        contentItem: remarkDialog.contentBody
        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 12; spacing: 12
            AppButton {
                id: remarkOk
                objectName: "friendRemarkConfirmButton"
                kind: "primary"
                text: "确定"
                onClicked: { const t = remarkInput.text; remarkDialog.close(); settingsState.setRemark(t) }
            }
            AppButton { text: "取消"; onClicked: remarkDialog.close() }
        }
    }
}
