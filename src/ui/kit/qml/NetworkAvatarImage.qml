import QtQuick
import Quorvane.Kit

// A picture from a URL with rounded corners: the placeholder while it loads
// (or when there is no URL), the error view when it cannot be loaded. The
// previous picture stays up while a new URL loads. Only web addresses are
// loaded: a URL that others can set never reads a file of this machine.
Item {
    id: root
    objectName: "networkAvatarImage"

    property string url
    property real radius: 0
    property Component placeholder
    property Component errorView

    readonly property string loadedUrl: AvatarRules.pictureUrl(url)
    readonly property int status: loadedUrl === "" ? Image.Null : image.status
    readonly property bool showsPicture: image.status === Image.Ready && loadedUrl !== ""
    // What the placeholder and the error view made, for a user that binds
    // values into them.
    readonly property Item placeholderItem: placeholderSlot.item
    readonly property Item errorItem: errorSlot.item

    Image {
        id: image
        visible: false
        source: root.loadedUrl
        // Qt.size() makes a QSizeF; the source size is whole pixels.
        sourceSize.width: Math.round(root.width)
        sourceSize.height: Math.round(root.height)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        onStatusChanged: if (status === Image.Ready) picture.requestPaint()
    }

    // The picture, cropped to cover and clipped to the rounded rectangle.
    Canvas {
        id: picture
        anchors.fill: parent
        visible: root.showsPicture
        onPaint: {
            const c = getContext("2d")
            c.reset()
            if (image.status !== Image.Ready)
                return
            const r = Math.min(root.radius, width / 2, height / 2)
            c.beginPath()
            c.roundedRect(0, 0, width, height, r, r)
            c.clip()
            const iw = image.implicitWidth, ih = image.implicitHeight
            const scale = Math.max(width / iw, height / ih)
            const dw = iw * scale, dh = ih * scale
            c.drawImage(image, (width - dw) / 2, (height - dh) / 2, dw, dh)
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        // The canvas draws the picture from a load of its own, which may end
        // after the image's: the first paint then draws nothing.
        onImageLoaded: requestPaint()
    }

    // The placeholder and the error view are made by a repeater of one, not
    // by a Loader: Qt 6.4's Loader refuses a component of a file with bound
    // components, and the users of this item pass theirs from such files.
    component Slot: Item {
        id: slot
        property bool active
        property Component component
        readonly property Item item: maker.count > 0 ? maker.itemAt(0) : null
        anchors.fill: parent
        visible: active
        Repeater {
            id: maker
            model: slot.active && slot.component ? 1 : 0
            delegate: slot.component
            onItemAdded: function(index, made) { made.anchors.fill = slot }
        }
    }
    Slot {
        id: placeholderSlot
        objectName: "networkAvatarPlaceholder"
        active: !root.showsPicture && image.status !== Image.Error
        component: root.placeholder
    }
    Slot {
        id: errorSlot
        objectName: "networkAvatarError"
        active: root.loadedUrl !== "" && image.status === Image.Error
        component: root.errorView
    }
}
