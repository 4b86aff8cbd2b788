import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Kit

// A modal alert of the settings pages: a title, a text or a content of
// its own, a cancel action (left out when its text is empty) and the
// confirming one, red when destructive. A tap outside does not close it.
// While busy both actions are inactive and the confirming one is a spinner.
Popup {
    id: dialog
    property string title
    property string text
    property string cancelText: "取消"
    property string confirmText: "确定"
    property bool destructive: false
    property bool busy: false
    // When set, the confirming action does not close the dialog itself.
    property bool confirmKeepsOpen: false
    property alias content: contentHolder.data
    signal confirmed()
    signal cancelled()

    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: T.Overlay.overlay
    width: 290
    padding: 0
    background: Rectangle { radius: AppRadius.r14; color: AppTheme.alertFill }

    readonly property ColumnLayout contentBody: ColumnLayout {
        spacing: 0
        Text {
            textFormat: Text.PlainText
            objectName: dialog.objectName + "Title"
            Layout.fillWidth: true; Layout.topMargin: 20; Layout.leftMargin: 16; Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            text: dialog.title
            font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Text {
            objectName: dialog.objectName + "Text"
            visible: dialog.text.length > 0
            Layout.fillWidth: true; Layout.topMargin: 4
            Layout.leftMargin: 16; Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.text
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.titleText
        }
        Item {
            id: contentHolder
            Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.topMargin: 8
            implicitHeight: childrenRect.height
        }
        Item { Layout.preferredHeight: 16 }
        Rectangle { Layout.fillWidth: true; height: 0.5; color: AppTheme.divider }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Item {
                objectName: dialog.objectName + "Cancel"
                visible: dialog.cancelText.length > 0
                Layout.fillWidth: true; Layout.preferredWidth: 1; height: 44
                opacity: dialog.busy ? 0.4 : 1
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: dialog.cancelText; color: AppTheme.accent; font.pixelSize: AppTextSizes.title34 }
                MouseArea {
                    anchors.fill: parent
                    enabled: !dialog.busy
                    onClicked: { dialog.close(); dialog.cancelled() }
                }
            }
            Rectangle { visible: dialog.cancelText.length > 0; width: 0.5; height: 44; color: AppTheme.divider }
            Item {
                objectName: dialog.objectName + "Confirm"
                Layout.fillWidth: true; Layout.preferredWidth: 1; height: 44
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: !dialog.busy
                    text: dialog.confirmText
                    color: dialog.destructive ? AppTheme.danger : AppTheme.accent
                    font.pixelSize: AppTextSizes.title34
                    font.weight: dialog.destructive ? Font.Normal : Font.DemiBold
                }
                BusyIndicator {
                    objectName: dialog.objectName + "Spinner"
                    anchors.centerIn: parent
                    visible: dialog.busy
                    running: visible
                    width: 22; height: 22
                    palette.dark: AppTheme.accent
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !dialog.busy
                    onClicked: {
                        if (!dialog.confirmKeepsOpen)
                            dialog.close()
                        dialog.confirmed()
                    }
                }
            }
        }
    }
    contentItem: dialog.contentBody
}
