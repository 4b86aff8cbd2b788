import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// "发现新版本": the new version, its notes and "立即更新". A forced update
// cannot be closed: no "稍后再说", and neither a tap outside nor Escape
// closes it.
Item {
    id: dialog
    objectName: "updateDialog"
    visible: false
    z: 20

    property var info: ({})
    readonly property bool forced: info.forceUpdate === true

    function show(update) {
        info = update
        visible = true
        forceActiveFocus()
    }
    // A forced update announced by the server, with its message as notes.
    function showForced(message, url, inAppUpdate, forceUpdate) {
        show({ hasUpdate: true, forceUpdate: forceUpdate === undefined ? true : forceUpdate,
               inAppUpdate: inAppUpdate, releaseNotes: message, updateUrl: url })
    }
    function close() { if (!forced) visible = false }

    Keys.onEscapePressed: function(event) { event.accepted = true; dialog.close() }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.scrim
        MouseArea { objectName: "updateDialogBarrier"; anchors.fill: parent; onClicked: dialog.close() }
    }
    Rectangle {
        id: card
        objectName: "updateDialogCard"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        height: body.implicitHeight + 40
        radius: AppRadius.r12
        color: AppTheme.card
        MouseArea { anchors.fill: parent }
        Column {
            id: body
            x: 20; y: 20
            width: parent.width - 40
            spacing: 12
            Column {
                id: head
                width: parent.width
                spacing: 12
                Row {
                    spacing: 8
                    Text { textFormat: Text.PlainText; text: "⟳"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.accent }
                    Text { textFormat: Text.PlainText; text: "发现新版本"; font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700); color: AppTheme.titleText }
                }
                Row {
                    visible: dialog.info.latestVersion !== undefined
                    Text { textFormat: Text.PlainText; objectName: "updateVersion"; text: "v" + dialog.info.latestVersion; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600); color: AppTheme.accent }
                    Text { textFormat: Text.PlainText; visible: dialog.info.buildNumber !== undefined; text: "  (" + dialog.info.buildNumber + ")"; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.tabLabel }
                }
            }
            Rectangle {
                visible: (dialog.info.releaseNotes || "").length > 0
                width: parent.width
                // The notes scroll in what the window leaves beside the other
                // lines, so that the buttons stay on screen whatever the
                // server writes.
                height: Math.min(notes.implicitHeight + 16,
                                 Math.max(48, dialog.height - 48 - 40 - head.height - foot.height - 2 * body.spacing))
                radius: AppRadius.r6
                color: AppTheme.inputFill
                Flickable {
                    id: notesView
                    objectName: "updateNotesView"
                    anchors.fill: parent
                    anchors.margins: 8
                    clip: true
                    contentWidth: width
                    contentHeight: notes.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: notesView.contentHeight > notesView.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    Text { textFormat: Text.PlainText; id: notes; objectName: "updateNotes"; width: notesView.width - 10; wrapMode: Text.WrapAnywhere; text: dialog.info.releaseNotes || ""; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.titleText }
                }
            }
            Column {
                id: foot
                width: parent.width
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    visible: (dialog.info.releaseNotes || "").length === 0
                    width: parent.width; wrapMode: Text.Wrap
                    text: "新版本已发布，建议更新以获得更好的体验。"
                    font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.titleText
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "updateForcedNote"
                    visible: dialog.forced
                    width: parent.width; wrapMode: Text.Wrap
                    text: "当前版本过低，需要更新后才能继续使用。"
                    font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.danger
                }
                Row {
                    anchors.right: parent.right
                    spacing: 16
                    Text {
                        textFormat: Text.PlainText
                        objectName: "updateLater"
                        visible: !dialog.forced
                        height: 36; verticalAlignment: Text.AlignVCenter
                        text: "稍后再说"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.tabLabel
                        MouseArea { anchors.fill: parent; onClicked: dialog.close() }
                    }
                    Rectangle {
                        objectName: "updateNow"
                        width: nowText.implicitWidth + 32; height: 36; radius: height / 2
                        color: AppTheme.accent
                        Text { textFormat: Text.PlainText; id: nowText; anchors.centerIn: parent; text: "立即更新"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 600); color: AppTheme.onAccent }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                if (dialog.info.inAppUpdate !== false)
                                    MaintenancePages.runInAppUpdate()
                                else if (dialog.info.updateUrl)
                                    MaintenancePages.openUpdateLink(dialog.info.updateUrl)
                            }
                        }
                    }
                }
            }
        }
    }
}
