pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Media
import Quorvane.Kit

// Full-screen pictures with paging, zoom, a position counter, saving and
// code recognition.
Rectangle {
    id: page

    property var imageUrls: []
    property int initialIndex: 0
    readonly property alias viewer: viewer
    // The URL the action sheet acts on, or "" while it is closed.
    property string sheetUrl: ""

    color: AppTheme.mediaBlack

    signal closeRequested()
    onCloseRequested: DetailPane.closeDetailPage(page)
    Component.onDestruction: viewer.closed()

    PhotoViewerState {
        id: viewer
        imageUrls: page.imageUrls
        initialIndex: page.initialIndex
        onCodeHandedOver: page.closeRequested()
    }

    ListView {
        id: pager
        objectName: "photoPager"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        interactive: viewer.swipeEnabled
        model: viewer.imageUrls
        currentIndex: viewer.initialIndex
        onCurrentIndexChanged: viewer.pageChanged(currentIndex)

        delegate: Item {
            id: photoPage
            required property string modelData
            required property int index
            width: pager.width
            height: pager.height

            Connections {
                target: viewer
                function onResetZoomRequested(i) {
                    if (i === photoPage.index)
                        picture.scale = 1.0
                }
            }

            Image {
                id: picture
                objectName: "photo" + photoPage.index
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                // Sources of the image provider (enciphered pictures) come as
                // they are; addresses and files are asked of it here.
                source: String(photoPage.modelData).startsWith("image://") ? photoPage.modelData
                                                                         : MediaImageSources.sourceFor({"url": photoPage.modelData}, false)
                onScaleChanged: viewer.zoomChanged(photoPage.index, scale)
            }
            PinchHandler {
                target: picture
                minimumScale: 1.0
                maximumScale: 3.5
                // Two fingers on the picture: it zooms instead of paging.
                onActiveChanged: {
                    if (active) {
                        viewer.pointerDown()
                        viewer.pointerDown()
                    } else {
                        viewer.pointerUp()
                        viewer.pointerUp()
                    }
                }
            }
            TapHandler {
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onTapped: (point, button) => {
                    if (button === Qt.RightButton)
                        page.sheetUrl = photoPage.modelData
                    else
                        page.closeRequested()
                }
                onLongPressed: page.sheetUrl = photoPage.modelData
            }
            // Loading ring and failure mark.
            Rectangle {
                visible: picture.status === Image.Loading
                anchors.centerIn: parent
                width: 36; height: 36; radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: AppTheme.onMediaText
            }
            Rectangle {
                objectName: "photoError" + photoPage.index
                visible: picture.status === Image.Error
                anchors.centerIn: parent
                width: 48; height: 48; radius: width / 2
                color: AppTheme.onMediaText
                opacity: 0.54
                Text {
                    anchors.centerIn: parent
                    text: "!"
                    textFormat: Text.PlainText
                    font.pixelSize: AppFixedText.glyph30
                    font.bold: true
                    color: AppTheme.mediaBlack
                }
            }
        }
    }

    // Top bar: back, counter, and a spacer as wide as the back button.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 72
        gradient: Gradient {
            GradientStop { position: 0.0; color: AppTheme.scrimStrong }
            GradientStop { position: 1.0; color: "transparent" }
        }
        Rectangle {
            id: backButton
            objectName: "photoBack"
            x: 12; y: 16
            width: 40; height: 40; radius: width / 2
            color: AppTheme.onMediaFillRaised
            Text { anchors.centerIn: parent; text: "\u2039"; textFormat: Text.PlainText; font.pixelSize: AppFixedText.glyph26; color: AppTheme.onMediaText }
            MouseArea { anchors.fill: parent; onClicked: page.closeRequested() }
        }
        Rectangle {
            objectName: "photoCounter"
            visible: viewer.counterVisible
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: backButton.verticalCenter
            width: counterText.implicitWidth + 24
            height: 28
            radius: height / 2
            color: AppTheme.scrim
            Text {
                id: counterText
                objectName: "photoCounterText"
                anchors.centerIn: parent
                text: viewer.counterText
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.body28
                color: AppTheme.onMediaText
            }
        }
    }

    // Bottom bar: save and recognise the picture on screen.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 96
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: AppTheme.scrimStrong }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: 200; height: 44; radius: AppRadius.r22
            color: AppTheme.onMediaFillRaised
            border.color: AppTheme.onMediaBorder
            Row {
                anchors.fill: parent
                Item {
                    width: parent.width / 2 - 0.5; height: parent.height
                    Row {
                        anchors.centerIn: parent
                        spacing: 4
                        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "download"; size: 16; color: AppTheme.onMediaText }
                        Text { text: "保存"; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body28; color: AppTheme.onMediaText }
                    }
                    MouseArea {
                        objectName: "photoSave"
                        anchors.fill: parent
                        onClicked: viewer.saveImage(viewer.urlAt(viewer.currentIndex))
                    }
                }
                Rectangle { width: 1; height: parent.height - 16; anchors.verticalCenter: parent.verticalCenter; color: AppTheme.onMediaBorder }
                Item {
                    width: parent.width / 2 - 0.5; height: parent.height
                    Row {
                        anchors.centerIn: parent
                        spacing: 4
                        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "scan"; size: 16; color: AppTheme.onMediaText }
                        Text { text: "识别"; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body28; color: AppTheme.onMediaText }
                    }
                    MouseArea {
                        objectName: "photoScan"
                        anchors.fill: parent
                        onClicked: viewer.recognizeQrCode(viewer.urlAt(viewer.currentIndex))
                    }
                }
            }
        }
    }

    // The notice while a code is looked for.
    Rectangle {
        objectName: "photoScanNotice"
        visible: viewer.recognizing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 80
        width: noticeText.implicitWidth + 32; height: 36; radius: AppRadius.r8
        color: AppTheme.toastFill
        Text { id: noticeText; anchors.centerIn: parent; text: "正在识别二维码..."; textFormat: Text.PlainText; color: AppTheme.onMediaText; font.pixelSize: AppTextSizes.small26 }
    }

    // The action sheet of one picture.
    Rectangle {
        anchors.fill: parent
        visible: page.sheetUrl !== ""
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent; onClicked: page.sheetUrl = "" }
        Rectangle {
            objectName: "photoSheet"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: sheetColumn.implicitHeight + 24
            radius: AppRadius.r12
            color: AppTheme.stageControl
            MouseArea { anchors.fill: parent }
            Column {
                id: sheetColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 8
                Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.bodyText }
                Repeater {
                    model: [
                        { "label": "识别图中二维码", "action": "scan" },
                        { "label": "保存图片", "action": "save" },
                        { "label": "取消", "action": "cancel" }
                    ]
                    delegate: Rectangle {
                        id: sheetRow
                        required property var modelData
                        objectName: "photoSheet_" + modelData.action
                        width: sheetColumn.width
                        height: 52
                        color: "transparent"
                        Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: AppTheme.secondaryText }
                        Text { anchors.centerIn: parent; text: sheetRow.modelData.label; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body30; color: AppTheme.onMediaText }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                const url = page.sheetUrl
                                page.sheetUrl = ""
                                if (sheetRow.modelData.action === "scan")
                                    viewer.recognizeQrCode(url)
                                else if (sheetRow.modelData.action === "save")
                                    viewer.saveImage(url)
                            }
                        }
                    }
                }
            }
        }
    }
}
