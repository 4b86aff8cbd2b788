import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// The pull-down header of a moments list: it follows the list's pull and
// tells how far the pull got, then stays in place while the list reloads
// and for the moment of "刷新完成".
Item {
    id: header
    // The list it belongs to; the header sits over its top edge.
    required property Flickable flickable
    // The page state's header state: idle, refreshing, completed, failed.
    property string headerState: "idle"
    // How far past its top the list is pulled.
    readonly property real pull: Math.max(0, flickable.originY - flickable.topMargin - flickable.contentY)
    readonly property bool held: headerState === "refreshing" || headerState === "completed"
    readonly property string text: {
        if (flickable.dragging) return pull >= height ? "释放刷新" : "下拉刷新"
        if (headerState === "refreshing") return "加载中..."
        if (headerState === "completed") return "刷新完成"
        if (headerState === "failed") return "刷新失败"
        return pull >= height ? "释放刷新" : "下拉刷新"
    }

    height: 60
    // Folded away: the list goes back to its top without the header's room.
    onHeldChanged: if (!header.held) header.flickable.returnToBounds()
    x: flickable.x
    width: flickable.width
    y: flickable.y + (header.held ? 0 : header.pull - height) + (header.held ? header.pull : 0)
    visible: header.pull > 0 || header.held
    clip: true

    Row {
        anchors.centerIn: parent
        spacing: 8
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20
            running: header.headerState === "refreshing"
            visible: running
        }
        Text {
            textFormat: Text.PlainText
            objectName: "momentsRefreshHeaderText"
            anchors.verticalCenter: parent.verticalCenter
            text: header.text
            font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
            color: AppTheme.secondaryText
        }
    }
}
