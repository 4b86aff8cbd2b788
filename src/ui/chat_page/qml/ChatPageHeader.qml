import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Shell
import Quorvane.Messages
import Quorvane.ChatPage

// The chat page's header, 56 high. In multi-select: a close control and
// "已选 N 条" / "请选择消息". Otherwise: a back control outside the wide
// layout (or when asked for), the title, and under it "输入中" with the
// typing dots while the peer types, else "在线" for a one-to-one peer who
// is online.
Rectangle {
    id: root
    objectName: "chatPageHeader"

    property ChatPageState pageState
    property ChatMessageController controller
    property bool wide: false
    property bool showBackInPane: false

    readonly property bool oneToOne: controller !== null && !controller.isGroup && !controller.isOfficialAccount
    readonly property bool typing: controller !== null && controller.peerTyping
    readonly property bool online: oneToOne && controller.peerOnline

    height: 56
    color: "white"

    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 0.5; color: "#E0E3EA" }

    Row {
        id: leading
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 4
        Text {
            objectName: "chatSelectionClose"
            visible: root.pageState !== null && root.pageState.selectionMode
            text: "✕"
            font.pixelSize: 18
            color: AppTheme.titleText
            MouseArea { anchors.fill: parent; onClicked: root.pageState.exitSelectionMode() }
        }
        Text {
            objectName: "chatBackButton"
            visible: (root.pageState === null || !root.pageState.selectionMode) && (!root.wide || root.showBackInPane)
            text: "‹"
            font.pixelSize: 28
            color: AppTheme.titleText
            MouseArea { anchors.fill: parent; onClicked: DetailPane.closeDetailPage(root) }
        }
    }

    Column {
        anchors { left: leading.right; leftMargin: 8; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        Text {
            objectName: "chatTitle"
            width: parent.width
            text: root.pageState === null ? "" : root.pageState.selectionMode ? root.pageState.selectionTitle : root.pageState.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Row {
            objectName: "chatSubtitle"
            visible: root.pageState !== null && !root.pageState.selectionMode && (root.typing || root.online)
            spacing: 4
            Text {
                objectName: "chatSubtitleText"
                text: root.typing ? "输入中" : "在线"
                font.pixelSize: 12
                color: root.typing ? "#8B90A0" : "#2DC653"
            }
            TypingDots {
                visible: root.typing
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
