import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// The own avatar full size on black, zoomable from half to four times; a
// tap closes it, a long press or a right click offers to save the picture.
Rectangle {
    id: page
    objectName: "avatarViewerPage"
    color: AppTheme.mediaBlack

    property string avatarUrl
    readonly property AvatarSaver saver: SettingsUi.createAvatarSaver(page)

    Connections {
        target: page.saver
        function onSaved(path) { AppToast.show("已保存到 " + path, AppToast.Success) }
        function onFailed(reason) { AppToast.show("保存失败: " + reason, AppToast.Error) }
    }

    function close() { DetailPane.closeDetailPage(page) }
    function openSheet() {
        if (page.avatarUrl !== "")
            sheet.open()
    }

    Item {
        id: zoomed
        objectName: "avatarViewerPicture"
        width: 280; height: 280
        anchors.centerIn: parent
        property real zoom: 1
        scale: zoom
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: AppTheme.stageControl
        }
        NetworkAvatarImage {
            id: picture
            anchors.fill: parent
            radius: width / 2
            url: page.avatarUrl
            placeholder: Component {
                Item {
                    BusyIndicator { anchors.centerIn: parent; running: true; palette.dark: AppTheme.onMediaText }
                }
            }
            errorView: Component {
                Item {
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "🖼"; font.pixelSize: AppFixedText.glyph48; color: AppTheme.onMediaTertiaryText }
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        pressAndHoldInterval: 500
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton)
                page.openSheet()
            else
                page.close()
        }
        onPressAndHold: page.openSheet()
        onWheel: (wheel) => {
            const factor = wheel.angleDelta.y > 0 ? 1.1 : 1 / 1.1
            zoomed.zoom = Math.max(0.5, Math.min(4, zoomed.zoom * factor))
        }
    }
    PinchHandler {
        target: null
        onActiveScaleChanged: zoomed.zoom = Math.max(0.5, Math.min(4, activeScale))
    }

    Rectangle {
        objectName: "avatarViewerClose"
        anchors { top: parent.top; topMargin: 16; right: parent.right; rightMargin: 16 }
        width: 36; height: 36; radius: width / 2
        color: AppTheme.scrim
        AppIcon { anchors.centerIn: parent; name: "close"; size: 18; color: AppTheme.onMediaText }
        MouseArea { anchors.fill: parent; onClicked: page.close() }
    }

    Popup {
        id: sheet
        objectName: "avatarSaveSheet"
        modal: true
        parent: page
        x: 0
        y: page.height - height
        width: page.width
        padding: 0
        background: Rectangle { radius: AppRadius.r16; color: AppTheme.onMediaText }
        readonly property Column contentBody: Column {
            Item {
                width: parent.width; height: 18
                Rectangle { anchors.centerIn: parent; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.controlBorder }
            }
            SheetRow {
                objectName: "avatarSaveRow"
                label: "保存到相册"; icon: "download"
                onTapped: {
                    sheet.close()
                    page.saver.save(page.avatarUrl)
                }
            }
            SheetRow {
                objectName: "avatarSaveCancelRow"
                label: "取消"; icon: "close"
                onTapped: sheet.close()
            }
        }
        contentItem: sheet.contentBody
    }

    // The download's spinner; a tap outside does not close it.
    Popup {
        objectName: "avatarSaveSpinner"
        visible: page.saver.busy
        modal: true
        closePolicy: Popup.NoAutoClose
        parent: page
        anchors.centerIn: parent
        background: Rectangle { radius: AppRadius.r12; color: AppTheme.scrimStrong }
        contentItem: BusyIndicator { running: true; palette.dark: AppTheme.onMediaText }
    }

    // A row of the save sheet, as wide as the sheet.
    component SheetRow: Item {
        id: sheetRow
        property string label
        property string icon
        signal tapped()
        width: parent ? parent.width : 0
        height: 52
        Row {
            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
            spacing: 16
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: sheetRow.icon; size: 18; color: AppTheme.titleText }
            Text { textFormat: Text.PlainText; text: sheetRow.label; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: sheetRow.tapped()
        }
    }
}
