import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.ChatPage

// The top of the reversed message list (its footer): a spinner while an
// older page loads, else the caption of the conversation's start; it takes
// room only while older history exists. The area hands it the controller.
Item {
    id: top
    property ChatMessageController controller: null

    width: ListView.view.width
    height: top.controller !== null && top.controller.hasMoreBefore ? 36 : 0
    visible: height > 0
    BusyIndicator {
        anchors.centerIn: parent
        width: 20; height: 20
        running: parent.visible && top.controller.isLoadingMore
        visible: running
    }
    Text {
        textFormat: Text.PlainText
        objectName: "historyTopCaption"
        anchors.centerIn: parent
        visible: top.controller !== null && !top.controller.isLoadingMore
        text: "新的会话"
        font.pixelSize: AppTextSizes.caption24
        color: AppTheme.secondaryText
    }
}
