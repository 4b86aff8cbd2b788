import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Shell
import Quorvane.Kit

// "退出账号": a tap outside does not close it; "退出" confirms.
Popup {
    id: dialog
    objectName: "confirmLogoutDialog"
    signal confirmed()

    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: T.Overlay.overlay
    width: 270
    padding: 0
    background: Rectangle { radius: AppRadius.r14; color: AppTheme.alertFill }

    contentItem: ColumnLayout {
        spacing: 0
        Text {
            textFormat: Text.PlainText
            objectName: "confirmLogoutTitle"
            Layout.fillWidth: true; Layout.topMargin: 20; Layout.leftMargin: 16; Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            text: "退出账号"
            font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Text {
            textFormat: Text.PlainText
            objectName: "confirmLogoutMessage"
            Layout.fillWidth: true; Layout.topMargin: 4; Layout.bottomMargin: 20
            Layout.leftMargin: 16; Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "确定要退出当前账号吗？"
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.titleText
        }
        Rectangle { Layout.fillWidth: true; height: 0.5; color: AppTheme.divider }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Item {
                objectName: "confirmLogoutCancel"
                Layout.fillWidth: true; Layout.preferredWidth: 1; height: 44
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "取消"; color: AppTheme.accent; font.pixelSize: AppTextSizes.title34 }
                MouseArea { anchors.fill: parent; onClicked: dialog.close() }
            }
            Rectangle { width: 0.5; height: 44; color: AppTheme.divider }
            Item {
                objectName: "confirmLogoutConfirm"
                Layout.fillWidth: true; Layout.preferredWidth: 1; height: 44
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "退出"; color: AppTheme.danger; font.pixelSize: AppTextSizes.title34 }
                MouseArea { anchors.fill: parent; onClicked: { dialog.close(); dialog.confirmed() } }
            }
        }
    }
}
