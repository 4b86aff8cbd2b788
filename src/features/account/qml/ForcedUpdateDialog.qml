import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Account

// The update prompt of a forced update: the release notes and the way to the
// new version. A forced update cannot be dismissed.
Rectangle {
    id: dialog
    property QtObject prompt: AccountUi.forcedUpdate

    objectName: "forcedUpdateDialog"
    visible: prompt.shown
    color: "#80000000"
    z: 100

    MouseArea { anchors.fill: parent }

    Rectangle {
        width: Math.min(parent.width - 48, 360)
        height: content.height + 40
        anchors.centerIn: parent
        radius: 16
        color: "white"
        Column {
            id: content
            width: parent.width - 40
            x: 20; y: 20
            spacing: 14
            Text { text: "发现新版本"; font: AppTextStyles.font(18, 600); color: "#1C1E2B" }
            Text {
                objectName: "forcedUpdateNotes"
                width: parent.width
                text: dialog.prompt.notes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppTextStyles.font(14)
                color: "#4B5563"
            }
            Button {
                objectName: "forcedUpdateButton"
                width: parent.width
                text: "立即更新"
                enabled: dialog.prompt.updateUrl.length > 0
                onClicked: AccountUi.openExternally(dialog.prompt.updateUrl)
            }
            Button {
                width: parent.width
                visible: !dialog.prompt.forceUpdate
                text: "稍后"
                onClicked: dialog.prompt.dismiss()
            }
        }
    }
}
