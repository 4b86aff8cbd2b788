pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Groups

// "邀请成员": the friends with a tick each; friends already in the group are
// greyed, marked "已在群中" and cannot be picked. The confirm button counts
// the picked friends and works only when there is one.
Popup {
    id: sheet
    objectName: "inviteSheet"
    property GroupInviteSheetState sheetState: null
    signal confirmed()
    signal dismissed()
    modal: true
    // Takes the focus when it opens, so that Escape closes it.
    focus: true
    enter: null; exit: null
    parent: T.Overlay.overlay
    // The share of the window's height; dragging the handle sets it between
    // 40 % and 90 %.
    property real fraction: 0.65
    onAboutToShow: fraction = 0.65
    width: parent ? parent.width : 0
    height: parent ? parent.height * fraction : 0
    y: parent ? parent.height - height : 0
    padding: 12
    background: Rectangle { color: AppTheme.card; radius: AppRadius.r12 }
    onClosed: sheet.dismissed()

    Item {
        id: top
        width: sheet.availableWidth; height: 48
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.border }
        MouseArea {
            objectName: "inviteSheetHandle"
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.top }
            width: 120; height: 16
            property real startY: 0
            onPressed: function(mouse) { startY = mapToItem(null, mouse.x, mouse.y).y }
            onPositionChanged: function(mouse) {
                const y = mapToItem(null, mouse.x, mouse.y).y
                const total = sheet.parent ? sheet.parent.height : 1
                sheet.fraction = Math.max(0.4, Math.min(0.9, sheet.fraction - (y - startY) / total))
                startY = y
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            text: "邀请成员"; font.pixelSize: AppTextSizes.body32; font.weight: Font.DemiBold; color: AppTheme.titleText
        }
        AppButton {
            objectName: "inviteConfirm"
            kind: "primary"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            text: sheet.sheetState ? sheet.sheetState.confirmLabel : "确定 (0)"
            enabled: !!sheet.sheetState && sheet.sheetState.canConfirm
            onClicked: sheet.confirmed()
        }
    }
    ListView {
        id: friends
        objectName: "inviteFriendList"
        anchors { left: parent.left; right: parent.right; top: top.bottom; bottom: parent.bottom; topMargin: 4 }
        clip: true
        model: sheet.sheetState ? sheet.sheetState.rows : []
        delegate: Item {
            id: friendRow
            required property var modelData
            required property int index
            objectName: "inviteFriend_" + modelData.userId
            width: ListView.view ? ListView.view.width : 0; height: 56
            Rectangle {
                id: box
                visible: !friendRow.modelData.inGroup
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                width: 22; height: 22; radius: width / 2
                border.color: friendRow.modelData.selected ? AppTheme.accent : AppTheme.controlBorder
                color: friendRow.modelData.selected ? AppTheme.accent : AppTheme.card
                Behavior on color { ColorAnimation { duration: 200 } }
                Text {
                    textFormat: Text.PlainText
                    objectName: "inviteTick"
                    anchors.centerIn: parent; visible: friendRow.modelData.selected
                    text: "✓"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph12
                }
            }
            GroupMemberAvatar {
                id: avatar
                anchors { left: box.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
                source: friendRow.modelData.avatar ? AvatarRules.pictureUrl(friendRow.modelData.avatar) : ""
            }
            Text {
                anchors { left: avatar.right; leftMargin: 12; right: mark.left; rightMargin: 8
                          verticalCenter: parent.verticalCenter }
                text: friendRow.modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight
                font.pixelSize: AppTextSizes.body30; color: friendRow.modelData.inGroup ? AppTheme.placeholderText : AppTheme.titleText
            }
            Text {
                textFormat: Text.PlainText
                id: mark
                objectName: "inGroupMark"
                visible: friendRow.modelData.inGroup
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                text: "已在群中"; font.pixelSize: AppTextSizes.caption24; color: AppTheme.placeholderText
            }
            Rectangle {
                visible: !!friendRow.ListView.view && friendRow.index < friendRow.ListView.view.count - 1
                anchors { left: avatar.left; right: parent.right; bottom: parent.bottom }
                height: 1; color: AppTheme.divider
            }
            // The tick takes the press for itself: a handler that only
            // watches it lets it on through the sheet to the rows of the
            // page underneath, which would be tapped as well.
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                enabled: !friendRow.modelData.inGroup
                onTapped: sheet.sheetState.toggle(friendRow.modelData.userId)
            }
        }
    }
}
