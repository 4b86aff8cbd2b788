import QtQuick
import Quorvane.Kit

// One conversation row: avatar, title, time, preview with the draft and
// mention markers, the unread badge (a dot alone while muted), the muted
// mark; its background tells the open conversation, a pressed row, the row
// under the pointer and a pinned one apart. Text from other users is shown
// as plain text.
Rectangle {
    id: tile
    objectName: "conversationTile_" + conversationId

    // Filled by the list's view from the model's roles of the same names.
    required property string conversationId
    required property string title
    required property string preview
    required property string timeLabel
    required property int unreadCount
    required property string unreadText
    required property bool muted
    required property bool pinned
    required property bool hasMention
    required property string draft
    required property string avatarUrl
    required property bool isGroup
    // The conversation opened last into the detail pane.
    property bool selected
    readonly property bool hovered: tapArea.containsMouse

    signal clicked()
    signal contextRequested(real x, real y)

    // 72 at the standard text size; taller as the text grows.
    implicitHeight: Math.max(72, 14 + titleText.implicitHeight + 6 + previewRow.height + 14)
    color: selected ? AppTheme.rowSelected
         : tapArea.pressed ? AppTheme.rowPressed
         : hovered ? AppTheme.rowHovered
         : pinned ? AppTheme.rowPinned
         : AppTheme.pageBackground
    Behavior on color { ColorAnimation { duration: 120 } }

    AvatarView {
        id: avatar
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        name: tile.title
        avatarUrl: tile.avatarUrl
    }

    Text {
        id: titleText
        objectName: "tileTitle"
        anchors { left: avatar.right; leftMargin: 12; right: timeText.left; rightMargin: 8; top: parent.top; topMargin: 14 }
        text: tile.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: AppTextSizes.body32
        color: AppTheme.titleText
    }

    Text {
        id: timeText
        objectName: "tileTime"
        anchors { right: parent.right; rightMargin: 16; baseline: titleText.baseline }
        text: tile.timeLabel
        textFormat: Text.PlainText
        font.pixelSize: AppTextSizes.caption24
        color: AppTheme.secondaryText
    }

    Row {
        id: previewRow
        objectName: "tilePreviewRow"
        // Clear of whatever stands at the row's end: the muted mark, else the
        // badge, so that neither is drawn over the preview.
        anchors { left: titleText.left; right: mutedMark.visible ? mutedMark.left : badge.left; rightMargin: 8
                  bottom: parent.bottom; bottomMargin: 14 }
        spacing: 4
        Text {
            id: mentionMarker
            objectName: "tileMention"
            visible: tile.hasMention && tile.draft.length === 0
            text: "[有人@了你]"
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.markerText
        }
        Text {
            id: draftMarker
            objectName: "tileDraftMarker"
            visible: tile.draft.length > 0
            text: "[草稿]"
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.markerText
        }
        Text {
            objectName: "tilePreview"
            // What the markers before it leave, at the size they are drawn.
            width: Math.max(0, previewRow.width
                            - (mentionMarker.visible ? mentionMarker.implicitWidth + previewRow.spacing : 0)
                            - (draftMarker.visible ? draftMarker.implicitWidth + previewRow.spacing : 0))
            // A draft stands alone: no marker, no sender, no last message.
            text: tile.draft.length > 0 ? tile.draft : tile.preview
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.secondaryText
        }
    }

    Rectangle {
        id: badge
        objectName: "tileBadge"
        visible: tile.unreadCount > 0
        anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: tile.muted ? 19 : 14 }
        // Muted: a small dot says there is something unread, not how much.
        height: tile.muted ? 8 : 18
        width: tile.muted ? 8 : Math.max(18, badgeText.implicitWidth + 10)
        radius: height / 2
        color: AppTheme.unreadBadge
        Text {
            id: badgeText
            anchors.centerIn: parent
            visible: !tile.muted
            text: tile.unreadText
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.caption22
            color: AppTheme.onAccent
        }
    }

    Text {
        id: mutedMark
        objectName: "tileMutedMark"
        visible: tile.muted
        anchors { right: badge.visible ? badge.left : parent.right; rightMargin: badge.visible ? 6 : 16; verticalCenter: badge.verticalCenter }
        text: "🔕"
        textFormat: Text.PlainText
        font.pixelSize: AppFixedText.glyph12
        color: AppTheme.secondaryText
        opacity: 0.5
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton)
                tile.contextRequested(mouse.x, mouse.y)
            else
                tile.clicked()
        }
        onPressAndHold: function(mouse) { tile.contextRequested(mouse.x, mouse.y) }
    }
}
