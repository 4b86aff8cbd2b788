import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Moments

// "朋友圈": the cover with the own name and avatar, then the timeline. The
// cached posts paint before the network answers; a pull down reloads, the
// end of the list loads the next page.
Rectangle {
    id: page
    objectName: "momentsFeedPage"
    color: AppTheme.pageBackground

    // True as the root of the detail pane: no back arrow.
    property bool embedded: false
    readonly property bool wide: LayoutModes.isWide(Window.width)
    readonly property alias feedState: feed

    MomentsFeedPageState {
        id: feed
        onToastRequested: function(message, type) { page.toast(message, type) }
    }
    Component.onCompleted: feed.start()

    // The pull down's reload, for callers without the gesture.
    function reload() { feed.refresh() }

    function toast(message, type) {
        AppToast.show(message, type === "error" ? AppToast.Error : type === "success" ? AppToast.Success
                      : type === "warning" ? AppToast.Warning : AppToast.Info)
    }
    function openRegistered(name, properties) {
        const url = FeaturePages.pageUrl(name)
        if (url.toString() === "") return
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) return
        const made = component.createObject(null, properties)
        if (made === null) return
        if (page.wide) DetailPane.pushDetailPage(page, made)
        else DetailPane.pushRoute(page, made)
    }
    function openUser(userId, name, avatarUrl) {
        if (userId === "" || userId === feed.currentUserId) return
        page.openRegistered("userMoments", { userId: userId, displayName: name, avatarUrl: avatarUrl })
    }
    function openPictures(urls, index) {
        page.openRegistered("momentsPhotoViewer", { imageUrls: urls, initialIndex: Math.max(0, index) })
    }
    function openVideo(url) {
        if (url === "") return
        const made = videoPage.createObject(null, { videoUrl: url })
        if (page.wide) DetailPane.pushDetailPage(page, made)
        else DetailPane.pushRoute(page, made)
    }
    Component { id: videoPage; MomentVideoPage {} }
    function openPublish() {
        if (page.wide) {
            publishDialog.open()
        } else {
            const made = publishPage.createObject(null)
            DetailPane.pushRoute(page, made)
        }
    }
    function openComment(index, moment, replyToUserId, replyToName) {
        commentPopup.index = index
        commentPopup.momentId = moment.id
        commentPopup.authorName = moment.userDisplayName
        commentPopup.replyToUserId = replyToUserId
        commentPopup.replyToName = replyToName
        commentPopup.open()
    }

    Component {
        id: publishPage
        PublishMomentPage {
            inDialog: false
            onFinished: function(published) { DetailPane.closeDetailPage(page); if (published) feed.refresh() }
        }
    }
    Popup {
        id: publishDialog
        objectName: "publishMomentDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(500, page.Window.width - 32)
        height: Math.min(680, page.Window.height - 32)
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: 0
        background: Rectangle { radius: 24; color: AppTheme.card }
        contentItem: Loader {
            active: publishDialog.opened || publishDialog.visible
            sourceComponent: PublishMomentPage {
                inDialog: true
                onFinished: function(published) { Qt.callLater(publishDialog.close); if (published) feed.refresh() }
            }
        }
    }
    Popup {
        id: commentPopup
        objectName: "momentCommentPopup"
        property int index: -1
        property string momentId
        property string authorName
        property string replyToUserId
        property string replyToName
        parent: T.Overlay.overlay
        x: 0
        y: parent ? parent.height - height : 0
        width: parent ? parent.width : 0
        modal: true
        padding: 0
        background: Item {}
        contentItem: Loader {
            id: sheetLoader
            active: commentPopup.visible
            sourceComponent: MomentCommentSheet {
                authorName: commentPopup.authorName
                replyToUserDisplayName: commentPopup.replyToName
                onSubmitted: function(content) {
                    const index = commentPopup.index
                    const reply = commentPopup.replyToUserId
                    const replyName = commentPopup.replyToName
                    // Closed after this signal has run: the sheet goes with it.
                    Qt.callLater(commentPopup.close)
                    feed.sendComment(index, content, reply, replyName)
                }
            }
        }
        onClosed: if (sheetLoader.item) sheetLoader.item.dismiss()
    }
    AppDialog {
        id: deleteDialog
        objectName: "momentDeleteDialog"
        property int index: -1
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "删除动态"
        Text { textFormat: Text.PlainText; text: "确定要删除这条动态吗？"; font: AppTextStyles.font(15); color: AppTheme.titleText }
        footer: DialogButtonBox {
            Button { objectName: "momentDeleteCancel"; text: "取消"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "momentDeleteConfirm"; text: "删除"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: feed.deleteMoment(deleteDialog.index)
    }

    MomentsPageHeader {
        id: header
        z: 3
        width: parent.width
        title: "朋友圈"
        showBack: !page.embedded
        showCamera: true
        onBack: DetailPane.closeDetailPage(page)
        onCamera: page.openPublish()
        onTitleTapped: list.positionViewAtBeginning()
    }

    ListView {
        id: list
        objectName: "momentsFeedList"
        anchors { top: header.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: page.wide ? Math.min(600, page.width) : page.width
        clip: true
        model: feed.model
        cacheBuffer: 800
        reuseItems: false
        topMargin: refreshHeader.held ? refreshHeader.height : 0
        onDragEnded: if (refreshHeader.pull >= refreshHeader.height) feed.refresh()
        onAtYEndChanged: if (atYEnd && count > 0 && feed.footerState === "idle") feed.loadMore()

        header: Item {
            width: list.width
            height: cover.height + 40
            Rectangle {
                id: cover
                objectName: "momentsCover"
                width: parent.width
                height: width * 0.65
                color: "#D1D5DB"
                NetworkAvatarImage {
                    anchors.fill: parent
                    visible: !feed.uploadingCover
                    url: feed.displayCoverUrl
                }
                BusyIndicator { anchors.centerIn: parent; running: feed.uploadingCover; visible: running }
                MouseArea { anchors.fill: parent; onClicked: feed.pickCover() }
                Rectangle {
                    objectName: "momentsChangeCoverButton"
                    visible: !feed.uploadingCover
                    anchors { right: parent.right; bottom: parent.bottom; margins: 8 }
                    width: coverLabel.width + 16; height: 26; radius: 4
                    color: Qt.rgba(0, 0, 0, 0.35)
                    Text { textFormat: Text.PlainText; id: coverLabel; anchors.centerIn: parent; text: "更换封面"; color: "white"; font: AppTextStyles.font(12) }
                    MouseArea { anchors.fill: parent; onClicked: feed.pickCover() }
                }
                Text {
                    objectName: "momentsMyName"
                    anchors { right: myAvatar.left; rightMargin: 12; bottom: parent.bottom; bottomMargin: 6 }
                    width: Math.min(implicitWidth, 180)
                    text: feed.myDisplayName
                    textFormat: Text.PlainText
                    fontSizeMode: Text.HorizontalFit
                    font: AppTextStyles.font(17, Font.Bold)
                    color: "white"
                    style: Text.Raised; styleColor: "#80000000"
                }
                Rectangle {
                    id: myAvatar
                    anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: -20 }
                    width: 64; height: 64; radius: 8
                    color: "white"
                    NetworkAvatarImage {
                        anchors.fill: parent; anchors.margins: 2
                        radius: 6
                        url: feed.myAvatarUrl
                        placeholder: Component { Rectangle { radius: 6; color: "#E5E7EB" } }
                    }
                }
            }
        }
        delegate: MomentEntranceWrapper {
            id: row
            required property var moment
            required property int index
            width: ListView.view ? ListView.view.width : 0
            MomentCard {
                width: row.width
                moment: row.moment
                canDelete: row.moment.own === true
                avatarTappable: row.moment.own !== true
                onLikeTapped: feed.toggleLike(row.index)
                onCommentTapped: page.openComment(row.index, row.moment, "", "")
                onDeleteTapped: { deleteDialog.index = row.index; deleteDialog.open() }
                onAvatarTapped: page.openUser(row.moment.userId, row.moment.userDisplayName, row.moment.userAvatarUrl)
                onDeleteCommentTapped: function(commentId) { feed.deleteComment(row.index, commentId) }
                onReplyTapped: function(userId, name) { page.openComment(row.index, row.moment, userId, name) }
                onUserTapped: function(userId) { page.openUser(userId, "", "") }
                onPictureTapped: function(urls, index) { page.openPictures(urls, index) }
                onVideoTapped: function(url) { page.openVideo(url) }
            }
        }
        footer: MomentsListFooter {
            width: list.width
            footerState: feed.footerState
            onRetry: feed.loadMore()
        }
    }
    MomentsRefreshHeader {
        id: refreshHeader
        objectName: "momentsFeedRefreshHeader"
        z: 2
        flickable: list
        headerState: feed.headerState
    }
}
