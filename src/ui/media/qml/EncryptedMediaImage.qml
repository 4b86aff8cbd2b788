import QtQuick
import Quorvane.Media
import Quorvane.Kit

// The picture of an image or video message: plain content from its URL
// through the shared image cache, enciphered content deciphered first.
Item {
    id: root

    property var media: ({})
    property bool isThumbnail: false
    property int fillMode: Image.PreserveAspectCrop
    // Why the picture is not shown ("no url", "decrypt failed", ...), or "".
    readonly property string sourceText: MediaImageSources.sourceFor(root.media, root.isThumbnail)
    readonly property string errorText: root.sourceText === ""
                                        ? "no url"
                                        : (picture.status === Image.Error ? "decrypt failed" : "")
    readonly property bool ready: picture.status === Image.Ready

    Image {
        id: picture
        objectName: "encryptedMediaPicture"
        anchors.fill: parent
        asynchronous: true
        fillMode: root.fillMode
        smooth: false
        sourceSize.width: root.width > 0 ? root.width : 0
        sourceSize.height: root.height > 0 ? root.height : 0
        // Asked for once its size is known: a source set before the layout
        // gave the picture its size was fetched again at that size, a
        // second request for every picture whose first had already ended.
        source: root.width > 0 && root.height > 0 ? root.sourceText : ""
    }

    Rectangle {
        objectName: "encryptedMediaPlaceholder"
        anchors.fill: parent
        visible: picture.status === Image.Loading
        color: AppTheme.secondaryFill
    }

    Rectangle {
        objectName: "encryptedMediaError"
        anchors.fill: parent
        visible: root.errorText !== ""
        color: AppTheme.border
        Text {
            anchors.centerIn: parent
            text: "\u56fe\u7247\u52a0\u8f7d\u5931\u8d25"
            textFormat: Text.PlainText
            color: AppTheme.secondaryText
        }
    }
}
