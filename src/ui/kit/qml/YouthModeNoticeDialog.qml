import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit

// The notice every entry that youth mode holds back shows instead of its
// page: one text, one button. A tap outside does not close it.
Popup {
    id: dialog
    objectName: "youthRestrictedDialog"
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: T.Overlay.overlay
    width: 290
    padding: 0
    background: Rectangle { radius: 14; color: AppTheme.alertFill }
    T.Overlay.modal: Rectangle { color: AppTheme.scrim }

    contentItem: Column {
        spacing: 0
        Item { width: 1; height: 20 }
        Text {
            textFormat: Text.PlainText
            objectName: dialog.objectName + "Title"
            x: 16; width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: "青少年模式"
            font.pixelSize: 17; font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Item { width: 1; height: 4 }
        Text {
            textFormat: Text.PlainText
            objectName: dialog.objectName + "Text"
            x: 16; width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "当前处于青少年模式，该功能已被限制。请在设置中关闭青少年模式后使用。"
            font.pixelSize: 13
            color: AppTheme.titleText
        }
        Item { width: 1; height: 16 }
        Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
        Text {
            textFormat: Text.PlainText
            objectName: dialog.objectName + "Confirm"
            width: parent.width; height: 44
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            text: "我知道了"
            font.pixelSize: 17; font.weight: Font.DemiBold
            color: AppTheme.accent
            MouseArea { anchors.fill: parent; onClicked: dialog.close() }
        }
    }
}
