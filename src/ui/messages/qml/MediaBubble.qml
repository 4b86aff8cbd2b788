import QtQuick
import Quorvane.Media
import Quorvane.Messages
import Quorvane.Kit

// A picture or video: a local file while sending is shown from the file;
// a network picture (or a video's poster) comes through the media image
// provider, which deciphers enciphered content and shows a placeholder
// until it is ready. While one's own upload runs, the progress lies over it.
Rectangle {
    id: root
    objectName: isVideo ? "videoBubble" : "imageBubble"

    property bool isVideo: false
    property string mediaUrl
    property bool mediaIsLocal: false
    // The content as the message carries it, for the media image provider.
    property var media: ({})
    // Width over height; 0 when the content does not say.
    property real mediaAspect: 0
    property string posterUrl
    property bool posterIsLocal: false
    property bool uploadOverlay: false
    property real uploadProgress: 0
    property real maxWidth
    signal tapped()

    readonly property real aspect: mediaAspect > 0 ? mediaAspect : 4 / 3
    // A video without a poster shows no picture, only its play mark.
    readonly property bool remote: localSource === "" && (!isVideo || posterUrl !== "")
    readonly property string localSource: isVideo
        ? (posterIsLocal ? "file:" + posterUrl : "")
        : (mediaIsLocal ? "file:" + mediaUrl : "")

    width: maxWidth
    height: Math.min(320, width / aspect)
    radius: AppRadius.r12
    color: AppTheme.border
    clip: true

    Image {
        objectName: "localMediaPicture"
        anchors.fill: parent
        visible: root.localSource !== ""
        source: root.localSource
        sourceSize.width: root.width
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    EncryptedMediaImage {
        objectName: "remoteMediaPicture"
        anchors.fill: parent
        visible: root.remote
        media: root.remote ? root.media : {}
        isThumbnail: root.isVideo
    }
    Image {
        anchors.centerIn: parent
        visible: root.isVideo
        width: 28; height: 28
        sourceSize.width: 56; sourceSize.height: 56
        source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/play.svg"
    }
    MouseArea { anchors.fill: parent; onClicked: root.tapped() }
    MediaUploadProgress {
        anchors.fill: parent
        visible: root.uploadOverlay
        progress: root.uploadProgress
        radius: root.radius
    }
}
