import QtQuick
import Quorvane.Kit

// One picture page of the viewer: fitted inside the page, zoomed between
// 1 and 5 times by pinching or the wheel and panned by dragging once
// zoomed; a double tap zooms in, or back out. Let go at (or below) the
// lock scale, the picture springs back to 1, and the viewer lets the pager
// move again. A page that stops being the current one is unzoomed.
Item {
    id: root
    objectName: "viewerPage" + pageIndex

    property int pageIndex: 0
    property string source
    property bool isCurrent: false
    readonly property real zoom: picture.scale
    readonly property bool loading: picture.status === Image.Loading
    readonly property bool failed: picture.status === Image.Error

    signal tapped()
    signal menuRequested()
    signal zoomReported(real scale)

    clip: true

    // For the wheel, the double tap and the probe: the scale, clamped.
    function zoomTo(value) {
        const scale = Math.max(1.0, Math.min(5.0, Number(value)))
        picture.scale = scale
        if (scale <= 1.01)
            settle()
    }
    function settle() {
        picture.scale = 1.0
        picture.x = 0
        picture.y = 0
    }
    onIsCurrentChanged: if (!isCurrent && picture.scale !== 1.0) settle()

    Image {
        id: picture
        objectName: "viewerPicture" + root.pageIndex
        width: root.width
        height: root.height
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        source: root.source
        onScaleChanged: root.zoomReported(scale)
    }
    PinchHandler {
        id: pinch
        target: picture
        minimumScale: 1.0
        maximumScale: 5.0
        onActiveChanged: if (!active && picture.scale <= 1.01) root.settle()
    }
    DragHandler {
        target: picture
        enabled: picture.scale > 1.01
    }
    WheelHandler {
        acceptedModifiers: Qt.NoModifier
        onWheel: function(event) {
            root.zoomTo(picture.scale * (event.angleDelta.y > 0 ? 1.25 : 0.8))
        }
    }
    TapHandler {
        onTapped: root.tapped()
        onDoubleTapped: root.zoomTo(picture.scale > 1.01 ? 1.0 : 2.5)
        onLongPressed: root.menuRequested()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.menuRequested()
    }
    Rectangle {
        visible: root.loading
        anchors.centerIn: parent
        width: 32; height: 32; radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: AppTheme.onMediaText
    }
    Text {
        textFormat: Text.PlainText
        objectName: "viewerPictureError" + root.pageIndex
        visible: root.failed
        anchors.centerIn: parent
        text: "🖼"
        font.pixelSize: AppFixedText.glyph48
        color: AppTheme.onMediaText
        opacity: 0.54
    }
}
