import QtQuick
import Quorvane.Composer
import Quorvane.Kit

// The chat page's drop zone for files, laid over the whole page: while
// files are dragged over it, a tinted layer with "松开以发送文件".
DropArea {
    id: root
    objectName: "fileDropArea"

    property ChatInputState inputState

    keys: ["text/uri-list"]
    onEntered: if (root.inputState) root.inputState.dragEntered()
    onExited: if (root.inputState) root.inputState.dragExited()
    onDropped: function(drop) {
        if (root.inputState) root.inputState.filesDropped(drop.urls)
        drop.accept()
    }

    Rectangle {
        objectName: "fileDropOverlay"
        anchors.fill: parent
        visible: root.inputState !== null && root.inputState.isDraggingFiles
        color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.1)

        Rectangle {
            anchors.centerIn: parent
            width: content.implicitWidth + 48
            height: content.implicitHeight + 40
            radius: AppRadius.r14
            color: AppTheme.card
            border.color: AppTheme.divider
            Column {
                id: content
                anchors.centerIn: parent
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "📥"
                    font.pixelSize: AppFixedText.glyph40
                    color: AppTheme.accent
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "fileDropText"
                    text: "松开以发送文件"
                    font.pixelSize: AppTextSizes.body32
                    font.weight: Font.Medium
                    color: AppTheme.titleText
                }
            }
        }
    }
}
