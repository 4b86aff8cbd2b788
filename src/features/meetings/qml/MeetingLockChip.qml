import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Meetings
import Quorvane.Kit

// The creator's lock in the top bar: amber "已锁定" while locked, an open
// padlock otherwise, a spinner while a change runs; a tap asks first.
Rectangle {
    id: chip
    objectName: "meetingLockChip"
    property string meetingId
    property MeetingLockController controller
    readonly property bool locked: controller ? controller.isLocked : false
    readonly property bool busy: controller ? controller.busy : false
    signal confirmationRequested()

    width: row.implicitWidth + 16
    height: 28
    radius: height / 2
    color: locked ? AppTheme.warningSoft : AppTheme.onMediaFillRaised
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        BusyIndicator { visible: chip.busy; running: chip.busy; width: 16; height: 16 }
        Text { textFormat: Text.PlainText; visible: !chip.busy; text: chip.locked ? "🔒" : "🔓"; font.pixelSize: AppTextSizes.small26; opacity: chip.locked ? 1 : 0.6 }
        Text { textFormat: Text.PlainText; visible: chip.locked; text: "已锁定"; font.pixelSize: AppTextSizes.caption22; color: AppTheme.warning }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !chip.busy
        onClicked: chip.confirmationRequested()
    }
}
