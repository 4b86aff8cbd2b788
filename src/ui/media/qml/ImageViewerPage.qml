import QtQuick
import Quorvane.Media
import Quorvane.Kit

// The viewer of a conversation's pictures and videos: a pager over the
// items, a counter, a thumbnail strip, and "保存" / "识别二维码" for the
// item shown. Videos play in place, one player at a time (the state's
// video state holds it).
Rectangle {
    id: page
    objectName: "imageViewerPage"

    property var items: []
    property int initialIndex: 0
    readonly property alias viewer: viewer

    color: "#000000"
    focus: true
    Keys.onEscapePressed: DetailPane.closeDetailPage(page)
    Component.onDestruction: viewer.closed()

    ImageViewerPageState {
        id: viewer
        items: page.items
        initialIndex: page.initialIndex
    }

    ListView {
        id: pager
        objectName: "viewerPager"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 300
        boundsBehavior: Flickable.StopAtBounds
        interactive: viewer.swipeEnabled
        model: viewer.items.length
        currentIndex: viewer.initialIndex
        onCurrentIndexChanged: viewer.pageChanged(currentIndex)

        delegate: Item {
            id: slot
            required property int index
            width: pager.width
            height: pager.height

            Loader {
                anchors.fill: parent
                sourceComponent: viewer.isVideoAt(slot.index) ? videoSlide : pictureSlide
                property int pageIndex: slot.index
            }
        }
    }
    Component {
        id: pictureSlide
        Item {
            id: pictureRoot
            readonly property int pageIndex: parent ? parent.pageIndex : 0
            Image {
                id: picture
                objectName: "viewerPicture" + pictureRoot.pageIndex
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: viewer.pictureSource(pictureRoot.pageIndex)
                onScaleChanged: viewer.zoomChanged(pictureRoot.pageIndex, scale)
            }
            PinchHandler { target: picture; minimumScale: 1.0; maximumScale: 5.0 }
            TapHandler { onTapped: viewer.toggleControls() }
            Rectangle {
                visible: picture.status === Image.Loading
                anchors.centerIn: parent
                width: 32; height: 32; radius: 16
                color: "transparent"
                border.width: 2
                border.color: "#FFFFFF"
            }
            Text {
                objectName: "viewerPictureError" + pictureRoot.pageIndex
                visible: picture.status === Image.Error
                anchors.centerIn: parent
                text: "🖼"
                font.pixelSize: 48
                color: "#FFFFFF"
                opacity: 0.54
            }
        }
    }
    Component {
        id: videoSlide
        ViewerVideoPage {
            videoState: viewer.videoState
            index: parent ? parent.pageIndex : 0
        }
    }

    // Top bar: back and the counter.
    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        y: viewer.controlsVisible ? 0 : -100
        Behavior on y { NumberAnimation { duration: 200 } }
        height: 64
        Rectangle {
            objectName: "viewerBack"
            x: 16; y: 12
            width: 36; height: 36; radius: 18
            color: "#66000000"
            Text { anchors.centerIn: parent; text: "\u2039"; textFormat: Text.PlainText; font.pixelSize: 24; color: "#FFFFFF" }
            TapHandler { onTapped: DetailPane.closeDetailPage(page) }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            width: counter.implicitWidth + 24; height: 28; radius: 14
            color: "#66000000"
            Text {
                id: counter
                objectName: "viewerCounter"
                anchors.centerIn: parent
                text: viewer.counterText
                font.pixelSize: 14
                color: "#FFFFFF"
            }
        }
    }

    // Bottom panel: the thumbnail strip and the actions.
    Rectangle {
        id: panel
        anchors.left: parent.left
        anchors.right: parent.right
        y: parent.height - height + (viewer.controlsVisible ? 0 : 260)
        Behavior on y { NumberAnimation { duration: 200 } }
        height: 72 + 0.5 + 64
        radius: 16
        color: "white"
        MouseArea { anchors.fill: parent }  // taps on the panel do not reach the pager

        ListView {
            id: strip
            objectName: "viewerThumbnails"
            x: 0; y: 12
            width: parent.width; height: 48
            orientation: ListView.Horizontal
            spacing: 6
            leftMargin: 16; rightMargin: 16
            model: viewer.items.length
            delegate: Rectangle {
                required property int index
                width: 48; height: 48; radius: 6
                color: "#2C2F3A"
                border.width: index === viewer.currentIndex ? 2 : 0.5
                border.color: index === viewer.currentIndex ? "#1A6DFF" : "#F0F1F5"
                clip: true
                Image {
                    anchors.fill: parent
                    anchors.margins: parent.border.width
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 96
                    source: viewer.thumbnailSource(parent.index)
                }
                Text {
                    visible: viewer.isVideoAt(parent.index)
                    anchors.centerIn: parent
                    text: "▶"
                    font.pixelSize: 14
                    color: "#FFFFFF"
                }
                TapHandler { onTapped: pager.currentIndex = parent.index }
            }
        }
        Rectangle { y: 72; width: parent.width; height: 0.5; color: "#F0F1F5" }
        Row {
            y: 72.5
            width: parent.width; height: 64
            Repeater {
                model: viewer.currentIsVideo ? [["viewerSave", "保存"], ["viewerMore", "更多"]]
                                             : [["viewerSave", "保存"], ["viewerScan", "识别二维码"], ["viewerMore", "更多"]]
                delegate: Item {
                    required property var modelData
                    width: parent.width / (viewer.currentIsVideo ? 2 : 3); height: 64
                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData[1]
                        font.pixelSize: 13
                        color: "#1C1E2B"
                    }
                    MouseArea {
                        objectName: parent.modelData[0]
                        anchors.fill: parent
                        onClicked: {
                            if (parent.modelData[0] === "viewerScan")
                                viewer.recognizeCurrent()
                            else
                                viewer.saveCurrent()
                        }
                    }
                }
            }
        }
    }
}
