pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Media
import Quorvane.Kit

// The viewer of a conversation's pictures and videos: a pager over the
// items, a counter, a thumbnail strip, and "保存" / "识别二维码" / "更多"
// for the item shown. Videos play in place, one player at a time (the
// state's video state holds it), with their control bar over the strip
// once ready. Opened from a picture bubble, the picture grows out of the
// bubble's place.
Rectangle {
    id: page
    objectName: "imageViewerPage"

    property var items: []
    property int initialIndex: 0
    // Or both at once, as the chat hands a conversation's gallery.
    property QtObject gallery: null
    // Where the tapped picture was, in window coordinates; empty: no
    // picture to grow from.
    property rect openFrom: Qt.rect(0, 0, 0, 0)
    readonly property alias viewer: viewer
    readonly property bool opening: hero.visible

    color: AppTheme.mediaBlack
    focus: true
    Keys.onEscapePressed: {
        if (sheet.visible)
            sheet.close()
        else
            DetailPane.closeDetailPage(page)
    }
    // The pager holds the page's focus: the arrow keys move it, and what it
    // leaves (Escape) comes up to the page.
    onActiveFocusChanged: if (activeFocus) pager.forceActiveFocus()
    // Once the page has its size and place in the pane.
    Component.onCompleted: growLater.start()
    Timer { id: growLater; interval: 0; onTriggered: page.growFromBubble() }
    Component.onDestruction: viewer.closed()

    function growFromBubble() {
        if (page.openFrom.width <= 0 || page.width <= 0 || viewer.isVideoAt(viewer.initialIndex))
            return
        const from = page.mapFromItem(null, page.openFrom.x, page.openFrom.y)
        hero.x = from.x
        hero.y = from.y
        hero.width = page.openFrom.width
        hero.height = page.openFrom.height
        hero.visible = true
        heroGrowth.start()
    }
    function showMoreSheet() {
        sheet.open([["viewerMoreSave", "保存到电脑"]])
    }
    function showPictureSheet() {
        if (viewer.currentIsVideo)
            return
        sheet.open([["viewerSheetScan", "识别图中二维码"], ["viewerSheetSave", "保存到电脑"]])
    }

    ImageViewerPageState {
        id: viewer
        items: page.items
        initialIndex: page.initialIndex
        gallery: page.gallery
        onCodeHandedOver: DetailPane.closeDetailPage(page)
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
        model: viewer.count
        currentIndex: viewer.initialIndex
        onCurrentIndexChanged: viewer.pageChanged(currentIndex)

        delegate: Item {
            id: slot
            required property int index
            width: pager.width
            height: pager.height

            // The slide, made by a repeater of one: Qt 6.4's Loader refuses
            // the bound components of this file. Each slide lies in an item
            // of its own, which takes the repeater's row properties.
            Repeater {
                model: 1
                delegate: viewer.isVideoAt(slot.index) ? videoSlide : pictureSlide
            }
            Component {
                id: pictureSlide
                Item {
                    width: slot.width
                    height: slot.height
                    ZoomableMedia {
                        anchors.fill: parent
                        pageIndex: slot.index
                        isCurrent: pageIndex === viewer.currentIndex
                        source: viewer.pictureSource(pageIndex)
                        // Hidden while the opening picture grows over it.
                        opacity: page.opening && pageIndex === viewer.initialIndex ? 0 : 1
                        onTapped: viewer.toggleControls()
                        onMenuRequested: if (isCurrent) page.showPictureSheet()
                        onZoomReported: function(scale) { viewer.zoomChanged(pageIndex, scale) }
                    }
                }
            }
            Component {
                id: videoSlide
                Item {
                    width: slot.width
                    height: slot.height
                    ViewerVideoSlide {
                        anchors.fill: parent
                        videoState: viewer.videoState
                        index: slot.index
                        onTapped: viewer.toggleControls()
                    }
                }
            }
        }
    }

    // Top bar: back and the counter.
    Item {
        objectName: "viewerTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        y: viewer.controlsVisible ? 0 : -100
        Behavior on y { NumberAnimation { duration: 200 } }
        height: 64
        Rectangle {
            objectName: "viewerBack"
            x: 16; y: 12
            width: 36; height: 36; radius: width / 2
            color: AppTheme.scrim
            Text { anchors.centerIn: parent; text: "\u2039"; textFormat: Text.PlainText; font.pixelSize: AppFixedText.glyph24; color: AppTheme.onMediaText }
            TapHandler { onTapped: DetailPane.closeDetailPage(page) }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            width: counter.implicitWidth + 24; height: 28; radius: height / 2
            color: AppTheme.scrim
            Text {
                textFormat: Text.PlainText
                id: counter
                objectName: "viewerCounter"
                anchors.centerIn: parent
                text: viewer.counterText
                font.pixelSize: AppTextSizes.body28
                color: AppTheme.onMediaText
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
        height: barSpace + 72 + 0.5 + 64
        radius: AppRadius.r16
        color: AppTheme.onMediaText
        MouseArea { anchors.fill: parent }  // taps on the panel do not reach the pager

        // The video in view has its bar once it is ready.
        readonly property var currentPlayer: viewer.currentIsVideo && viewer.videoState.revision >= 0
                                             && viewer.videoState.isReady(viewer.currentIndex)
                                             ? viewer.videoState.playerObjectAt(viewer.currentIndex) : null
        readonly property real barSpace: currentPlayer ? 44 : 0
        // Made by a repeater of one, as the pager's slides are.
        Repeater {
            model: panel.currentPlayer !== null ? 1 : 0
            Item {
                x: 0; y: 4
                width: panel.width; height: 40
                VideoControlBar {
                    anchors.fill: parent
                    player: panel.currentPlayer
                    accent: AppTheme.accent
                    textColor: AppTheme.titleText
                    grey: AppTheme.secondaryText
                }
            }
        }

        ListView {
            id: strip
            objectName: "viewerThumbnails"
            x: 0; y: panel.barSpace + 12
            width: parent.width; height: 48
            orientation: ListView.Horizontal
            spacing: 6
            leftMargin: 16; rightMargin: 16
            model: viewer.count
            delegate: Rectangle {
                required property int index
                width: 48; height: 48; radius: AppRadius.r6
                color: AppTheme.stageControl
                border.width: index === viewer.currentIndex ? 2 : 0.5
                border.color: index === viewer.currentIndex ? AppTheme.accent : AppTheme.divider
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
                    textFormat: Text.PlainText
                    visible: viewer.isVideoAt(parent.index)
                    anchors.centerIn: parent
                    text: "▶"
                    font.pixelSize: AppFixedText.glyph14
                    color: AppTheme.onMediaText
                }
                TapHandler { onTapped: pager.currentIndex = parent.index }
            }
        }
        Rectangle { y: panel.barSpace + 72; width: parent.width; height: 0.5; color: AppTheme.divider }
        Row {
            id: actionRow
            y: panel.barSpace + 72.5
            width: parent.width; height: 64
            Repeater {
                model: viewer.currentIsVideo
                       ? [{ name: "viewerSave", label: "保存", icon: "download" },
                          { name: "viewerMore", label: "更多", icon: "more" }]
                       : [{ name: "viewerSave", label: "保存", icon: "download" },
                          { name: "viewerScan", label: "识别二维码", icon: "scan" },
                          { name: "viewerMore", label: "更多", icon: "more" }]
                delegate: Item {
                    id: action
                    required property var modelData
                    // By the row's id: a delegate taken away when the page
                    // turns between a picture and a video has no parent.
                    width: actionRow.width / (viewer.currentIsVideo ? 2 : 3); height: 64
                    // The icon above its label, the pair centred in the cell.
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        AppIcon {
                            objectName: action.modelData.name + "Icon"
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: action.modelData.icon
                            size: 22
                            color: AppTheme.titleText
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: action.modelData.name + "Label"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: action.modelData.label
                            font.pixelSize: AppTextSizes.small26
                            color: AppTheme.titleText
                        }
                    }
                    MouseArea {
                        objectName: action.modelData.name
                        anchors.fill: parent
                        onClicked: {
                            if (action.modelData.name === "viewerScan")
                                viewer.recognizeCurrent()
                            else if (action.modelData.name === "viewerMore")
                                page.showMoreSheet()
                            else
                                viewer.saveCurrent()
                        }
                    }
                }
            }
        }
    }
    // The tapped picture growing from its bubble into the page.
    Image {
        id: hero
        objectName: "viewerHero"
        visible: false
        z: 10
        fillMode: Image.PreserveAspectFit
        source: viewer.pictureSource(viewer.initialIndex)
    }
    ParallelAnimation {
        id: heroGrowth
        NumberAnimation { target: hero; property: "x"; to: 0; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { target: hero; property: "y"; to: 0; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { target: hero; property: "width"; to: page.width; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { target: hero; property: "height"; to: page.height; duration: 300; easing.type: Easing.OutCubic }
        onFinished: hero.visible = false
    }

    ViewerActionSheet {
        id: sheet
        anchors.fill: parent
        onChosen: function(name) {
            if (name === "viewerSheetScan")
                viewer.recognizeCurrent()
            else
                viewer.saveCurrent()
        }
    }
}
