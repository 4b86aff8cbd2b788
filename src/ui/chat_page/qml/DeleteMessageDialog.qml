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
    background: Rectangle { radius: 14; color: "#F2F2F7" }

    contentItem: ColumnLayout {
        objectName: "deleteMessageDialog"
        spacing: 0
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true; Layout.topMargin: 20; Layout.leftMargin: 16; Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            text: "删除消息"
            font.pixelSize: 17; font.weight: Font.DemiBold
            color: "#1C1E2B"
        }
        Text {
            objectName: "deleteMessageText"
            Layout.fillWidth: true; Layout.topMargin: 4; Layout.bottomMargin: 20
            Layout.leftMargin: 16; Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#1C1E2B"
        }
        Rectangle { Layout.fillWidth: true; height: 0.5; color: "#D8DBE3" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Item {
                objectName: "deleteMessageCancel"
                Layout.fillWidth: true; Layout.preferredWidth: 1; height: 44
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "取消"; color: "#1A6DFF"; font.pixelSize: 17 }
                MouseArea { anchors.fill: parent; onClicked: dialog.close() }
            }
            Rectangle { width: 0.5; height: 44; color: "#D8DBE3" }
            Item {
                objectName: "deleteMessageConfirm"
                Layout.fillWidth: true; Layout.preferredWidth: 1; height: 44
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "删除"; color: "#FF3B30"; font.pixelSize: 17 }
                MouseArea { anchors.fill: parent; onClicked: { dialog.close(); dialog.confirmed() } }
            }
        }
    }
}
