import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Kit

// "设置备注": a one-line field of at most 20 characters with its counter
// (red from 18 on), "取消" and "确定". Tapping outside does not close it.
AppDialog {
    id: dialog
    objectName: "remarkDialog"
    property int maxLength: 20
    property int warnFrom: 18
    signal remarkConfirmed(string text)

    title: "设置备注"
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: 320

    function openWith(text) {
        field.text = text
        dialog.open()
        field.forceActiveFocus()
    }

    ColumnLayout {
        anchors { left: parent.left; right: parent.right }
        spacing: 6
        TextField {
            id: field
            objectName: "remarkField"
            Layout.fillWidth: true
            placeholderText: "输入备注名（最多20字）"
            maximumLength: dialog.maxLength
            selectByMouse: true
            onAccepted: confirm.clicked()
        }
        Text {
            textFormat: Text.PlainText
            objectName: "remarkCounter"
            Layout.alignment: Qt.AlignRight
            text: field.text.length + "/" + dialog.maxLength
            font.pixelSize: AppTextSizes.caption24
            color: field.text.length >= dialog.warnFrom ? AppTheme.danger : AppTheme.secondaryText
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppButton {
            objectName: "remarkCancel"
            text: "取消"
            flat: true
            onClicked: dialog.close()
        }
        AppButton {
            id: confirm
            objectName: "remarkConfirm"
            kind: "primary"
            text: "确定"
            onClicked: {
                const text = field.text
                dialog.close()
                dialog.remarkConfirmed(text)
            }
        }
        Item { Layout.preferredWidth: 8 }
    }
}
