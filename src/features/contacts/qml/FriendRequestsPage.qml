pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Contacts

// "新的朋友": the requests waiting for an answer and every request record.
// Rows only react through their two buttons.
Rectangle {
    id: page
    objectName: "friendRequestsPage"
    property bool embedded: false
    color: AppTheme.pageBackground

    FriendRequestsPageState {
        id: pageState
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : type === "success" ? AppToast.Success : AppToast.Info)
        }
    }

    Text {
        textFormat: Text.PlainText
        id: title
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 14 }
        text: "新的朋友"; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText
    }

    AppTabBar {
        id: tabs
        objectName: "friendRequestsTabs"
        anchors { left: parent.left; right: parent.right; top: title.bottom; topMargin: 10 }
        AppTabButton { text: pageState.pendingRows.length > 0 ? "待处理 (" + pageState.pendingRows.length + ")" : "待处理" }
        AppTabButton { text: "全部记录" }
    }

    Component {
        id: rowDelegate
        Rectangle {
            id: request
            required property var modelData
            width: ListView.view.width; height: 68
            color: AppTheme.card
            AvatarView {
                id: avatar
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                size: 44; name: request.modelData.name; avatarUrl: request.modelData.avatar
            }
            Column {
                anchors { left: avatar.right; leftMargin: 12; right: actions.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text { text: request.modelData.name; textFormat: Text.PlainText; font.bold: true; font.pixelSize: AppTextSizes.body30; elide: Text.ElideRight; width: parent.width; color: AppTheme.titleText }
                Text { visible: text !== ""; text: request.modelData.subtitle; textFormat: Text.PlainText; color: AppTheme.secondaryText; elide: Text.ElideRight; width: parent.width; font.pixelSize: AppTextSizes.small26 }
            }
            Row {
                id: actions
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                readonly property bool buttons: request.modelData.statusKind === "buttons"
                AppButton { visible: actions.buttons; text: "拒绝"; onClicked: rejectChoice.openFor(request.modelData.id) }
                AppButton { kind: "primary"; objectName: "acceptRequestButton"; visible: actions.buttons; text: "接受"; onClicked: pageState.accept(request.modelData.id) }
                Text {
                    textFormat: Text.PlainText
                    visible: !actions.buttons
                    readonly property var parts: request.modelData.statusKind.split(":")
                    text: parts.length > 1 ? parts[1] : ""
                    color: parts[0] === "green" ? AppTheme.success : parts[0] === "orange" ? AppTheme.warning : parts[0] === "red" ? AppTheme.danger : AppTheme.secondaryText
                }
            }
        }
    }

    StackLayoutLike {
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
    }

    component StackLayoutLike: Item {
        ListView {
            objectName: "pendingRequestsList"
            anchors.fill: parent
            visible: tabs.currentIndex === 0 && !pageState.pendingLoading
            model: pageState.pendingRows
            delegate: rowDelegate
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: parent.count === 0; text: "暂无待处理的好友请求"; color: AppTheme.secondaryText }
        }
        ListView {
            objectName: "requestHistoryList"
            anchors.fill: parent
            visible: tabs.currentIndex === 1 && !pageState.historyLoading
            model: pageState.historyRows
            delegate: rowDelegate
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: parent.count === 0; text: "暂无好友申请记录"; color: AppTheme.secondaryText }
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: visible
            visible: tabs.currentIndex === 0 ? pageState.pendingLoading : pageState.historyLoading
        }
    }

    AppDialog {
        id: rejectChoice
        property string requestId
        function openFor(id) { requestId = id; open() }
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "拒绝好友请求"
        Column {
            spacing: AppSpacing.s12
            Label { textFormat: Text.PlainText; text: "请选择拒绝方式"; color: AppTheme.titleText }
            Row {
                spacing: AppSpacing.s8
                AppButton { text: "取消"; onClicked: rejectChoice.close() }
                AppButton { text: "单次拒绝"; onClicked: { rejectChoice.close(); pageState.reject(rejectChoice.requestId, false) } }
                AppButton { text: "永久拒绝"; onClicked: { rejectChoice.close(); permanentConfirm.openFor(rejectChoice.requestId) } }
            }
        }
    }

    AppDialog {
        id: permanentConfirm
        property string requestId
        function openFor(id) { requestId = id; open() }
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "确认永久拒绝"
        Column {
            spacing: AppSpacing.s12
            Label { textFormat: Text.PlainText; text: "永久拒绝后对方将无法再向你发送好友请求，确定？"; color: AppTheme.titleText }
            Row {
                spacing: AppSpacing.s8
                AppButton { text: "取消"; onClicked: permanentConfirm.close() }
                AppButton { kind: "primary"; text: "确定"; onClicked: { permanentConfirm.close(); pageState.reject(permanentConfirm.requestId, true) } }
            }
        }
    }
}
