pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Composer

// Several picked pictures over the whole window before they are sent: a
// pager (each picture zoomable), a strip of thumbnails, "编辑" for the
// picture in view and "发送(N)". finished(paths) answers: the paths in
// order, an edited picture's copy in its place, or [] after back.
T.Popup {
    id: page
    objectName: "imageSendPreviewPage"

    required property var picturePaths
    signal finished(var paths)
    readonly property alias previewState: previewState

    parent: T.Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 0
    Component.onCompleted: open()
    onClosed: previewState.back()

    ImageSendPreviewState {
        id: previewState
        picturePaths: page.picturePaths
        onFinished: function(paths) {
            page.finished(paths)
            page.close()
            page.destroy()
        }
    }

    Component { id: editorPage; ImageEditorPage {} }
    function editCurrent() {
        const path = previewState.beginEdit()
        if (path === "")
            return
        const editor = editorPage.createObject(page, { parent: page.parent, imagePath: path, confirmLabel: "完成" }) as ImageEditorPage
        editor.finished.connect(function(edited) { previewState.editFinished(edited) })
    }

    background: Rectangle { color: AppTheme.mediaBlack }

    // Counts one point of the pager's touches.
    component PointerCount: PointHandler {
        onActiveChanged: active ? previewState.pointerDown() : previewState.pointerUp()
    }

    // The content is a type of its own: ids inside an object given to the
    // deferred contentItem would make its creation immediate.
    component PreviewContent: Item {
        Item {
            id: titleBar
            width: parent.width
            height: 52
            AbstractButton {
                objectName: "imagePreviewBack"
                x: 4
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "back"; size: 20; color: AppTheme.onMediaText }
                background: Item {}
                onClicked: previewState.back()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "imagePreviewTitle"
                anchors.centerIn: parent
                text: previewState.title
                color: AppTheme.onMediaText
                font.pixelSize: AppTextSizes.title34
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                Repeater {
                    model: [{ key: "Edit", text: "编辑" }, { key: "Send", text: "" }]
                    delegate: AbstractButton {
                        id: previewAction
                        required property var modelData
                        objectName: "imagePreview" + modelData.key
                        height: 36
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: previewAction.modelData.key === "Send" ? previewState.sendText : previewAction.modelData.text
                            color: AppTheme.onMediaText
                            font.pixelSize: AppTextSizes.body30
                            font.weight: Font.DemiBold
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Item {}
                        onClicked: {
                            if (modelData.key === "Edit")
                                page.editCurrent()
                            else
                                previewState.send()
                        }
                    }
                }
            }
        }

        ListView {
            id: pager
            objectName: "imagePreviewPager"
            anchors.top: titleBar.bottom
            anchors.bottom: strip.visible ? strip.top : parent.bottom
            width: parent.width
            clip: true
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: 250
            boundsBehavior: Flickable.StopAtBounds
            interactive: previewState.swipeEnabled
            model: previewState.picturePaths
            onCurrentIndexChanged: previewState.onPageChanged(currentIndex)

            delegate: Item {
                id: slot
                required property string modelData
                required property int index
                width: pager.width
                height: pager.height
                clip: true
                Image {
                    id: picture
                    width: slot.width
                    height: slot.height
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    sourceSize.width: 2048
                    sourceSize.height: 2048
                    source: "file://" + slot.modelData
                    onScaleChanged: if (slot.ListView.isCurrentItem) previewState.updateZoomed(scale)
                    Connections {
                        target: previewState
                        function onResetTransformation() {
                            picture.scale = 1
                            picture.x = 0
                            picture.y = 0
                        }
                    }
                }
                PinchHandler {
                    target: picture
                    minimumScale: 1
                    maximumScale: 4
                }
                DragHandler {
                    target: picture
                    enabled: picture.scale > 1.05
                }
                WheelHandler {
                    target: picture
                    property: "scale"
                    acceptedModifiers: Qt.ControlModifier
                }
            }
        }

        // Every pointer on the pager counts from its press to its release or
        // cancel, so that a second finger holds the page at once, before the
        // pinch has moved far enough to start. Each handler follows a point
        // of its own; five are plenty, the hold needs two.
        Item {
            objectName: "imagePreviewPointers"
            anchors.fill: pager
            z: 1
            PointerCount {}
            PointerCount {}
            PointerCount {}
            PointerCount {}
            PointerCount {}
        }

        Rectangle {
            id: strip
            anchors.bottom: parent.bottom
            width: parent.width
            height: 72 + 16
            visible: previewState.picturePaths.length >= 2
            color: AppTheme.stageBackground
            ListView {
                objectName: "imagePreviewThumbnails"
                x: 12
                y: 8
                width: parent.width - 24
                height: 72
                orientation: ListView.Horizontal
                model: previewState.picturePaths
                delegate: Rectangle {
                    id: thumb
                    required property string modelData
                    required property int index
                    objectName: "imagePreviewThumb" + index
                    width: 64
                    height: 72
                    color: "transparent"
                    Rectangle {
                        y: 8
                        width: 56
                        height: 56
                        radius: AppRadius.r6
                        color: "transparent"
                        border.width: 2
                        border.color: parent.index === previewState.pageIndex ? AppTheme.onMediaText : "transparent"
                        Image {
                            anchors.fill: parent
                            anchors.margins: 2
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            sourceSize.width: 112
                            sourceSize.height: 112
                            source: "file://" + thumb.modelData
                        }
                    }
                    TapHandler { onTapped: pager.currentIndex = parent.index }
                }
            }
        }
    }
    contentItem: PreviewContent {}
}
