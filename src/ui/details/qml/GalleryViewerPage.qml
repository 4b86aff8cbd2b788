import QtQuick
import Quorvane.Kit
import QtQuick.Controls.Basic
import Quorvane.Media
import Quorvane.Details

// The gallery's full-screen viewer: its pictures and videos (videos by
// their thumbnail) with "定位到聊天", which asks the gallery for the chat at
// the shown item's message.
Item {
    id: page
    objectName: "galleryViewerPage"
    property var items: []
    property int initialIndex: 0
    // Asked to open the chat at the shown item's message.
    property ConversationMediaGalleryState galleryState: null

    function sourceOf(item) {
        return MediaImageSources.sourceFor(item, item.isVideo === true)
    }

    PhotoViewerPage {
        id: photos
        anchors.fill: parent
        imageUrls: page.items.map(page.sourceOf)
        initialIndex: page.initialIndex
    }
    AppButton {
        objectName: "galleryLocateInChat"
        anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: 24 }
        text: "定位到聊天"
        onClicked: {
            const at = photos.viewer.currentIndex
            const item = at >= 0 && at < page.items.length ? page.items[at] : null
            if (item !== null && page.galleryState !== null)
                page.galleryState.openInChat(item.messageId ?? "")
        }
    }
}
