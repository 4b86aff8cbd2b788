import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Shell
import Quorvane.Kit

// Asks what closing the window does. A choice reports (choice, remember);
// the close icon or a tap outside reports no choice.
Popup {
    id: dialog
    objectName: "closeWindowDialog"

    // (DesktopWindowService.DialogChoice, remember)
    signal finished(int choice, bool remember)

    property bool remember: false
    property bool answered: false

    modal: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: T.Overlay.overlay
    width: 340
    padding: 24
    background: Rectangle { radius: AppRadius.r16; color: AppTheme.card }

    onAboutToShow: { remember = false; answered = false }
    onClosed: if (!answered) finish(DesktopWindowService.NoChoice)

    function finish(choice) {
        answered = true
        finished(choice, remember)
        close()
    }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                objectName: "closeDialogTitle"
                text: "关闭窗口"
                font.pixelSize: AppTextSizes.title36; font.weight: Font.DemiBold
                color: AppTheme.titleText
                Layout.fillWidth: true
            }
            Item {
                objectName: "closeDialogCloseIcon"
                width: 20; height: 20
                AppIcon { anchors.centerIn: parent; name: "close"; size: 20; color: AppTheme.titleText }
                MouseArea { anchors.fill: parent; onClicked: dialog.finish(DesktopWindowService.NoChoice) }
            }
        }
        Item { implicitHeight: 16 }
        Text {
            textFormat: Text.PlainText
            text: "请选择关闭窗口时的操作："
            color: AppTheme.titleText
            font.pixelSize: AppTextSizes.body28
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
        }
        Item { implicitHeight: 16 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AppButton {
                objectName: "closeDialogExit"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "exit"
                text: "退出"
                onClicked: dialog.finish(DesktopWindowService.Exit)
            }
            AppButton {
                objectName: "closeDialogMinimize"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "最小化到托盘"
                onClicked: dialog.finish(DesktopWindowService.MinimizeToTray)
            }
        }
        Item { implicitHeight: 16 }
        CheckBox {
            objectName: "closeDialogRemember"
            text: "记住我的选择"
            padding: 0
            checked: dialog.remember
            onToggled: dialog.remember = checked === true
        }
    }
}
