import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Moments

// The comment sheet of a page's posts, modal along the window's bottom
// edge: a fresh sheet for each opening, as tall as the sheet asks to be,
// with the text field focused. `sent` hands the content on with the post
// and the reply target the sheet was opened for.
Popup {
    id: popup
    objectName: "momentCommentPopup"

    property int index: -1
    property string momentId
    property string authorName
    property string replyToUserId
    property string replyToName
    signal sent(int index, string content, string replyToUserId, string replyToName)

    function openFor(index, moment, replyToUserId, replyToName) {
        popup.index = index
        popup.momentId = moment.id || ""
        popup.authorName = moment.userDisplayName || ""
        popup.replyToUserId = replyToUserId
        popup.replyToName = replyToName
        popup.open()
    }

    parent: T.Overlay.overlay
    x: 0
    width: parent ? parent.width : 0
    // From the sheet itself: the sheet is made only as the popup shows, and
    // a height taken from the loader then would stay at the padding alone.
    height: sheetLoader.item ? sheetLoader.item.implicitHeight : 0
    y: parent ? parent.height - height : 0
    modal: true
    focus: true
    padding: 0
    background: Item {}
    contentItem: Loader {
        id: sheetLoader
        active: popup.visible
        focus: true
        sourceComponent: MomentCommentSheet {
            authorName: popup.authorName
            replyToUserDisplayName: popup.replyToName
            onSubmitted: function(content) {
                const index = popup.index
                const reply = popup.replyToUserId
                const replyName = popup.replyToName
                // Closed after this signal has run: the sheet goes with it.
                Qt.callLater(popup.close)
                popup.sent(index, content, reply, replyName)
            }
        }
    }
    onOpened: if (sheetLoader.item) sheetLoader.item.focusField()
    onClosed: if (sheetLoader.item) sheetLoader.item.dismiss()
}
