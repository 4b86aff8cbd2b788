import QtQuick
import Quorvane.Kit
import Quorvane.Settings

// The settings row "清空缓存" with the size of what a clean-up removes, and
// the clean-up: the confirmation, the restart question when files are
// still in use, and the failure notice. Its alerts cover the whole window
// and a tap outside does not close them.
Item {
    id: row
    objectName: "cacheCleanupRow"
    implicitHeight: 52
    width: parent ? parent.width : implicitWidth

    readonly property alias rowState: cacheState
    readonly property Item host: Window.window ? Window.window.contentItem : row

    CacheCleanupRowState {
        id: cacheState
        onRestartRequested: restartAlert.visible = true
        onFailed: function(message) { failureAlert.message = message; failureAlert.visible = true }
    }
    Component.onCompleted: {
        cacheState.refreshSize()
        // What the helper of the last restart could not do.
        const left = cacheState.takeHelperFailure()
        if (left.length > 0) {
            failureAlert.message = left
            failureAlert.visible = true
        }
    }

    Text {
        textFormat: Text.PlainText
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        text: "清空缓存"
        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
        color: AppTheme.titleText
    }
    Text {
        textFormat: Text.PlainText
        objectName: "cacheSizeText"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        text: cacheState.trailingText
        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
        color: AppTheme.tabLabel
    }
    MouseArea { anchors.fill: parent; onClicked: confirmAlert.visible = true }

    component Alert: Rectangle {
        id: alert
        property string title
        property string message
        property string cancelText
        property string confirmText
        property string namePrefix
        // The window's content, so that the alert covers everything.
        required property Item hostItem
        signal confirmed()
        parent: hostItem
        anchors.fill: parent
        visible: false
        z: 30
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 320)
            height: column.implicitHeight + 32
            radius: AppRadius.r12
            color: AppTheme.card
            Column {
                id: column
                x: 16; y: 16
                width: parent.width - 32
                spacing: 12
                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: alert.title; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 700); color: AppTheme.titleText }
                Text { textFormat: Text.PlainText; objectName: alert.namePrefix + "Message"; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: alert.message; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.titleText }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 24
                    Text {
                        textFormat: Text.PlainText
                        objectName: alert.namePrefix + "Cancel"
                        visible: alert.cancelText.length > 0
                        width: 96; height: 36; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        text: alert.cancelText; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 700); color: AppTheme.titleText
                        MouseArea { anchors.fill: parent; onClicked: alert.visible = false }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: alert.namePrefix + "Confirm"
                        width: 96; height: 36; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        text: alert.confirmText; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                        color: alert.cancelText.length > 0 ? AppTheme.danger : AppTheme.accent
                        MouseArea { anchors.fill: parent; onClicked: { alert.visible = false; alert.confirmed() } }
                    }
                }
            }
        }
    }

    Alert {
        id: confirmAlert
        objectName: "cacheConfirmDialog"
        namePrefix: "cacheConfirm"
        hostItem: row.host
        title: "清空缓存"
        message: cacheState.confirmText
        cancelText: "取消"
        confirmText: "清空"
        onConfirmed: cacheState.clear()
    }
    Alert {
        id: restartAlert
        objectName: "cacheRestartDialog"
        namePrefix: "cacheRestart"
        hostItem: row.host
        title: "需要重启应用"
        message: "部分缓存文件正在使用中，需要重启应用才能彻底清理。是否立即重启？"
        cancelText: "稍后"
        confirmText: "立即重启"
        onConfirmed: cacheState.restart()
    }
    Alert {
        id: failureAlert
        objectName: "cacheFailureDialog"
        namePrefix: "cacheFailure"
        hostItem: row.host
        title: "缓存清理失败"
        confirmText: "知道了"
    }
}
