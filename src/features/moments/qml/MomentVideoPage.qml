import QtQuick
import Quorvane.Kit
import Quorvane.Media
import Quorvane.Moments

// A post's video in the media preview page, playing at once.
Item {
    id: page
    objectName: "momentVideoPage"
    property string videoUrl

    MomentVideoPreview {
        id: preview
        url: page.videoUrl
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : type === "success" ? AppToast.Success
                          : type === "warning" ? AppToast.Warning : AppToast.Info)
        }
    }
    Loader {
        anchors.fill: parent
        active: preview.previewState !== null
        sourceComponent: MediaPreviewPage {
            objectName: "momentMediaPreview"
            previewState: preview.previewState
        }
    }
}
