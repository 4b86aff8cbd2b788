import QtQuick
import Quorvane.Kit

// One contact: the avatar and the shown name (a remark before the display
// name), 57 units tall, with a line under it unless it is the last of its
// section. Names come from other users: plain text only.
Rectangle {
    id: row
    objectName: "contactRow_" + (entry && entry.id ? entry.id : "")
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
        size: 36; radius: AppRadius.r6
        name: row.shownName
        avatarUrl: row.entry && row.entry.avatar ? row.entry.avatar : ""
    }
    // The first occurrence of the query (as typed) in the name is shown in
    // the accent colour; three plain runs, never rich text.
    readonly property int matchAt: highlight !== "" ? shownName.toLowerCase().indexOf(highlight.toLowerCase()) : -1
    Row {
        anchors { left: avatar.right; leftMargin: 12; right: parent.right; rightMargin: 32; verticalCenter: parent.verticalCenter }
        Text {
            objectName: "contactName"
            width: Math.min(implicitWidth, parent.width)
            text: row.matchAt >= 0 ? row.shownName.slice(0, row.matchAt) : row.shownName
            textFormat: Text.PlainText; elide: Text.ElideRight
            font.pixelSize: AppTextSizes.body32; color: AppTheme.titleText
        }
        Text {
            objectName: "contactNameMatch"
            visible: row.matchAt >= 0
            text: row.matchAt >= 0 ? row.shownName.substr(row.matchAt, row.highlight.length) : ""
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.body32; font.weight: 600; color: AppTheme.accent
        }
        Text {
            visible: row.matchAt >= 0
            text: row.matchAt >= 0 ? row.shownName.slice(row.matchAt + row.highlight.length) : ""
            textFormat: Text.PlainText; elide: Text.ElideRight
            font.pixelSize: AppTextSizes.body32; color: AppTheme.titleText
        }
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
