pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Composer

// The picture editor over the whole window: the picture with the pen
// strokes drawn on it, undo and clear, the palette and the pen width. The
// state holds every rule; finished(path) is the answer ("" after back),
// after which the page closes and destroys itself.
T.Popup {
    id: page
    objectName: "imageEditorPage"

    required property string imagePath
    property string confirmLabel: "完成"
    signal finished(string path)
    readonly property alias editorState: editorState

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 0
    Component.onCompleted: open()
    onClosed: editorState.back()

    ImageEditorPageState {
        id: editorState
        imagePath: page.imagePath
        onFinished: function(path) {
            page.finished(path)
            page.close()
            page.destroy()
        }
    }

    background: Rectangle { color: AppTheme.mediaBlack }

    // The content is a type of its own: ids inside an object given to the
    // deferred contentItem would make its creation immediate.
    component EditorContent: Item {
        Item {
            id: titleBar
            width: parent.width
            height: 52
            Rectangle { anchors.fill: parent; color: AppTheme.mediaBlack }
            AbstractButton {
                objectName: "imageEditorBack"
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                x: 4
                contentItem: AppIcon { name: "back"; size: 20; color: AppTheme.onMediaText }
                background: Item {}
                onClicked: editorState.back()
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "编辑图片"
                color: AppTheme.onMediaText
                font.pixelSize: AppTextSizes.title34
            }
            AbstractButton {
                objectName: "imageEditorConfirm"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                height: 36
                enabled: !editorState.saving
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: editorState.saving ? "处理中..." : page.confirmLabel
                    color: AppTheme.onMediaText
                    opacity: parent.enabled ? 1 : 0.6
                    font.pixelSize: AppTextSizes.body30
                    font.weight: Font.DemiBold
                    verticalAlignment: Text.AlignVCenter
                }
                background: Item {}
                onClicked: editorState.saveEditedImage()
            }
        }

        BusyIndicator {
            anchors.centerIn: parent
            visible: !editorState.loaded
            running: visible
            palette.dark: AppTheme.onMediaText
        }

        Item {
            id: canvas
            objectName: "imageEditorCanvas"
            anchors.top: titleBar.bottom
            anchors.bottom: toolbar.top
            width: parent.width
            visible: editorState.loaded
            // The state lays the picture out in the canvas's size.
            Binding { target: editorState; property: "canvasSize"; value: Qt.size(canvas.width, canvas.height); restoreMode: Binding.RestoreNone }
            Image {
                readonly property rect shown: editorState.imageRect
                x: shown.x
                y: shown.y
                width: shown.width
                height: shown.height
                fillMode: Image.Stretch
                asynchronous: true
                source: editorState.loaded ? "file://" + page.imagePath : ""
            }
            ImageEditorStrokePainter {
                anchors.fill: parent
                strokes: editorState.strokes
                current: editorState.current
                imageRect: editorState.imageRect
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                onPressed: function(mouse) { editorState.startStroke(Qt.point(mouse.x, mouse.y)) }
                onPositionChanged: function(mouse) { editorState.extendStroke(Qt.point(mouse.x, mouse.y)) }
                onReleased: editorState.commitStroke()
                onCanceled: editorState.commitStroke()
            }
        }

        Rectangle {
            id: toolbar
            anchors.bottom: parent.bottom
            width: parent.width
            height: visible ? tools.implicitHeight + 12 + 20 : 0
            visible: editorState.loaded
            color: AppTheme.stageBackground
            Rectangle { width: parent.width; height: 1; color: AppTheme.onMediaBorder }
            Column {
                id: tools
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 12
                Item {
                    width: parent.width
                    height: AppSizes.buttonCompact
                    AppButton {
                        objectName: "imageEditorUndo"
                        height: parent.height
                        iconName: "undo"
                        text: "撤销"
                        enabled: editorState.canUndo
                        onClicked: editorState.undoStroke()
                    }
                    AppButton {
                        objectName: "imageEditorClear"
                        anchors.right: parent.right
                        height: parent.height
                        text: "清空"
                        enabled: editorState.canClear
                        onClicked: editorState.clearStrokes()
                    }
                }
                Row {
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: editorState.palette
                        delegate: Rectangle {
                            required property color modelData
                            required property int index
                            objectName: "imageEditorColor" + index
                            width: 30
                            height: 30
                            radius: width / 2
                            color: modelData
                            border.width: 2
                            border.color: Qt.colorEqual(editorState.penColor, modelData) ? AppTheme.onMediaText : "transparent"
                            TapHandler { onTapped: editorState.penColor = parent.modelData }
                        }
                    }
                    Slider {
                        objectName: "imageEditorPenWidth"
                        width: Math.max(80, parent.width - 5 * 40)
                        from: 3
                        to: 16
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        value: editorState.penWidth
                        onMoved: editorState.penWidth = value
                        ToolTip.visible: pressed
                        ToolTip.text: Math.round(value)
                    }
                }
            }
        }
    }
    contentItem: EditorContent {}
}
