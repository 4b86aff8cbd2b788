import QtQuick
import Quorvane.Kit

// One contact: the avatar and the shown name (a remark before the display
// name), 57 units tall, with a line under it unless it is the last of its
// section. Names come from other users: plain text only.
Rectangle {
    id: row
    property var entry
    property bool last: false
    property bool selected: false
    property string highlight
    signal tapped()
    signal menuRequested()

    height: 57
    color: selected ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.08) : "transparent"
    readonly property string shownName: entry && entry.name ? entry.name : "未知用户"

    AvatarView {
        id: avatar
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        size: 36; radius: 6
        name: row.shownName
        avatarUrl: row.entry && row.entry.avatar ? row.entry.avatar : ""
    }
    Text {
        anchors { left: avatar.right; leftMargin: 12; right: parent.right; rightMargin: 32; verticalCenter: parent.verticalCenter }
        text: row.shownName
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 16
        color: AppTheme.titleText
    }
    Rectangle {
        visible: !row.last
        anchors { left: parent.left; leftMargin: 64; right: parent.right; bottom: parent.bottom }
        height: 1; color: AppTheme.divider
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: function(mouse) { if (mouse.button === Qt.RightButton) row.menuRequested(); else row.tapped() }
        onPressAndHold: row.menuRequested()
    }
}
