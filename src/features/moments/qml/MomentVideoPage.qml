pragma ComponentBehavior: Bound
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
    // The preview once its state is made (a Repeater of one, since a bound
    // file's Loader cannot make it).
    Repeater {
        model: preview.previewState !== null ? 1 : 0
        delegate: MediaPreviewPage {
            objectName: "momentMediaPreview"
            anchors.fill: parent
            previewState: preview.previewState
        }
    }
}
