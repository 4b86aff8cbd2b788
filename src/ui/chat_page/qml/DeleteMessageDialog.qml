import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Kit

// "删除消息": the question it is given, "取消" and the red "删除".
Popup {
    id: dialog
    property string text
    signal confirmed()

    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: T.Overlay.overlay
    width: 280
    padding: 0
    background: Rectangle { radius: AppRadius.r14; color: AppTheme.alertFill }

    contentItem: ColumnLayout {
        objectName: "deleteMessageDialog"
        spacing: 0
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true; Layout.topMargin: 20; Layout.leftMargin: 16; Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            text: "删除消息"
            font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Text {
            objectName: "deleteMessageText"
            Layout.fillWidth: true; Layout.topMargin: 4; Layout.bottomMargin: 20
            Layout.leftMargin: 16; Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.text
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.titleText
        }
        Rectangle { Layout.fillWidth: true; height: 0.5; color: AppTheme.divider }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Item {
                objectName: "deleteMessageCancel"
                Layout.fillWidth: true; Layout.preferredWidth: 1; height: 44
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "取消"; color: AppTheme.accent; font.pixelSize: AppTextSizes.title34 }
                MouseArea { anchors.fill: parent; onClicked: dialog.close() }
            }
            Rectangle { width: 0.5; height: 44; color: AppTheme.divider }
            Item {
                objectName: "deleteMessageConfirm"
                Layout.fillWidth: true; Layout.preferredWidth: 1; height: 44
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "删除"; color: AppTheme.danger; font.pixelSize: AppTextSizes.title34 }
                MouseArea { anchors.fill: parent; onClicked: { dialog.close(); dialog.confirmed() } }
            }
        }
    }
}
