import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Seams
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
    function openRegistered(target, properties) {
        const url = FeaturePages.urlOf(target)
        if (String(url) === "") return
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) return
        const made = component.createObject(null, properties)
        if (made === null) return
        if (page.wide) DetailPane.pushDetailPage(page, made)
        else DetailPane.pushRoute(page, made)
    }
    // An author or a commenter: that person's profile, from which their
    // moments are one row away.
    function openUser(userId) {
        if (userId === "" || userId === feed.currentUserId) return
        ProfilePages.open(page, userId, "")
    }
    function openPictures(urls, index) {
        page.openRegistered(FeaturePages.MomentsPhotoViewer, { imageUrls: urls, initialIndex: Math.max(0, index) })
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
        commentPopup.openFor(index, moment, replyToUserId, replyToName)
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
        background: Rectangle { radius: AppRadius.r24; color: AppTheme.card }
        contentItem: Loader {
            active: publishDialog.opened || publishDialog.visible
            sourceComponent: PublishMomentPage {
                inDialog: true
                onFinished: function(published) { Qt.callLater(publishDialog.close); if (published) feed.refresh() }
            }
        }
    }
    MomentCommentPopup {
        id: commentPopup
        onSent: function(index, content, reply, replyName) { feed.sendComment(index, content, reply, replyName) }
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
        Text { textFormat: Text.PlainText; text: "确定要删除这条动态吗？"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText }
        footer: DialogButtonBox {
            AppButton { objectName: "momentDeleteCancel"; text: "取消"; DialogButtonBox.buttonRole: Dialog.RejectRole }
            AppButton { kind: "destructive"; objectName: "momentDeleteConfirm"; text: "删除"; DialogButtonBox.buttonRole: Dialog.AcceptRole }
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
                color: AppTheme.controlBorder
                NetworkAvatarImage {
                    anchors.fill: parent
                    visible: !feed.uploadingCover
                    url: feed.displayCoverUrl
                    // No cover yet, or one that cannot be loaded: the mark
                    // that says a picture belongs here.
                    placeholder: coverMark
                    errorView: coverMark
                }
                Component {
                    id: coverMark
                    Item {
                        AppIcon {
                            objectName: "momentsCoverMark"
                            anchors.centerIn: parent
                            name: "photo-camera"
                            size: 40
                            color: AppTheme.secondaryText
                        }
                    }
                }
                BusyIndicator { anchors.centerIn: parent; running: feed.uploadingCover; visible: running }
                MouseArea { anchors.fill: parent; onClicked: feed.pickCover() }
                Rectangle {
                    objectName: "momentsChangeCoverButton"
                    visible: !feed.uploadingCover
                    // In the corner above the own avatar, which overlaps
                    // the cover's lower edge and would hide it.
                    anchors { right: parent.right; bottom: myAvatar.top; margins: 8 }
                    width: coverLabel.width + 16; height: 26; radius: AppRadius.r4
                    color: AppTheme.scrim
                    Text { textFormat: Text.PlainText; id: coverLabel; anchors.centerIn: parent; text: "更换封面"; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale) }
                    MouseArea { anchors.fill: parent; onClicked: feed.pickCover() }
                }
                Text {
                    objectName: "momentsMyName"
                    anchors { right: myAvatar.left; rightMargin: 12; bottom: parent.bottom; bottomMargin: 6 }
                    width: Math.min(implicitWidth, 180)
                    text: feed.myDisplayName
                    textFormat: Text.PlainText
                    fontSizeMode: Text.HorizontalFit
                    font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, Font.Bold)
                    color: AppTheme.onAccent
                    style: Text.Raised; styleColor: AppTheme.textShadow
                }
                Rectangle {
                    id: myAvatar
                    objectName: "momentsMyAvatar"
                    anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: -20 }
                    width: 64; height: 64; radius: AppRadius.r8
                    color: AppTheme.card
                    NetworkAvatarImage {
                        anchors.fill: parent; anchors.margins: 2
                        radius: AppRadius.r6
                        url: feed.myAvatarUrl
                        placeholder: Component { Rectangle { radius: AppRadius.r6; color: AppTheme.border } }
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
                onAvatarTapped: page.openUser(row.moment.userId)
                onDeleteCommentTapped: function(commentId) { feed.deleteComment(row.index, commentId) }
                onReplyTapped: function(userId, name) { page.openComment(row.index, row.moment, userId, name) }
                onUserTapped: function(userId) { page.openUser(userId) }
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
