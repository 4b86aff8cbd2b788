import QtQuick
import Quorvane.Messages

// A picture or video: a local file while sending is shown from the file;
// a network picture shows a placeholder until the media cache serves it.
// While one's own upload runs, the progress lies over it.
Rectangle {
    id: root
    objectName: row.bubbleKind === "video" ? "videoBubble" : "imageBubble"

    property var row
    property real maxWidth

    readonly property real aspect: (row.mediaAspect ?? 0) > 0 ? row.mediaAspect : 4 / 3
    readonly property string localSource: row.bubbleKind === "video"
        ? (row.posterIsLocal ? "file:" + row.posterUrl : "")
        : (row.mediaIsLocal ? "file:" + row.mediaUrl : "")

    width: maxWidth
    height: Math.min(320, width / aspect)
    radius: 12
    color: "#E4E7EE"
    clip: true

    Image {
        anchors.fill: parent
        source: root.localSource
        sourceSize.width: root.width
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    Text {
        anchors.centerIn: parent
        visible: root.localSource === ""
        text: root.row.bubbleKind === "video" ? "🎬" : "🖼"
        font.pixelSize: 28
    }
    UploadOverlay {
        anchors.fill: parent
        visible: root.row.uploadOverlay === true
        progress: root.row.uploadProgress ?? 0
        percentText: root.row.uploadPercent ?? ""
        radius: root.radius
    }
}
