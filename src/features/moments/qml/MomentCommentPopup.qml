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
    // The sheet the content's loader made, while the popup shows.
    readonly property MomentCommentSheet sheet: (contentItem as Loader)?.item as MomentCommentSheet
    // From the sheet itself: the sheet is made only as the popup shows, and
    // a height taken from the loader then would stay at the padding alone.
    height: popup.sheet ? popup.sheet.implicitHeight : 0
    y: parent ? parent.height - height : 0
    modal: true
    focus: true
    padding: 0
    background: Item {}
    // The sheet is given its texts and heard from out here: the loader's
    // component sees nothing of this file.
    contentItem: Loader {
        active: popup.visible
        focus: true
        sourceComponent: MomentCommentSheet {}
    }
    Binding {
        target: popup.sheet
        property: "authorName"
        value: popup.authorName
        when: popup.sheet !== null
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: popup.sheet
        property: "replyToUserDisplayName"
        value: popup.replyToName
        when: popup.sheet !== null
        restoreMode: Binding.RestoreNone
    }
    Connections {
        target: popup.sheet
        function onSubmitted(content) {
            const index = popup.index
            const reply = popup.replyToUserId
            const replyName = popup.replyToName
            // Closed after this signal has run: the sheet goes with it.
            closeLater.start()
            popup.sent(index, content, reply, replyName)
        }
    }
    Timer { id: closeLater; interval: 0; onTriggered: popup.close() }
    onOpened: if (popup.sheet) popup.sheet.focusField()
    onClosed: if (popup.sheet) popup.sheet.dismiss()
}
