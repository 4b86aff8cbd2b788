pragma ComponentBehavior: Bound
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
        // A repeater of one where a Loader would be: a bound file's Loader
        // cannot make its components.
        contentItem: Item {
            Repeater {
                model: publishDialog.opened || publishDialog.visible ? 1 : 0
                delegate: PublishMomentPage {
                    anchors.fill: parent
                    inDialog: true
                    // Closed after this signal has run: the page goes with it.
                    onFinished: function(published) { closePublishLater.start(); if (published) feed.refresh() }
                }
            }
        }
        Timer { id: closePublishLater; interval: 0; onTriggered: publishDialog.close() }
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

        // The header and the footer come from files of their own and are
        // given their values from here: a view's header or footer made from
        // a component of this (bound) file is never made.
        header: Qt.createComponent("MomentsFeedListHeader.qml")
        footer: Qt.createComponent("MomentsListFooter.qml")
        Binding {
            target: list.headerItem
            property: "width"
            value: list.width
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: list.headerItem
            property: "uploadingCover"
            value: feed.uploadingCover
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: list.headerItem
            property: "coverUrl"
            value: feed.displayCoverUrl
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: list.headerItem
            property: "myDisplayName"
            value: feed.myDisplayName
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: list.headerItem
            property: "myAvatarUrl"
            value: feed.myAvatarUrl
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Connections {
            target: list.headerItem as MomentsFeedListHeader
            function onCoverTapped() { feed.pickCover() }
        }
        Binding {
            target: list.footerItem
            property: "width"
            value: list.width
            when: list.footerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: list.footerItem
            property: "footerState"
            value: feed.footerState
            when: list.footerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Connections {
            target: list.footerItem as MomentsListFooter
            function onRetry() { feed.loadMore() }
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
    }
    MomentsRefreshHeader {
        id: refreshHeader
        objectName: "momentsFeedRefreshHeader"
        z: 2
        flickable: list
        headerState: feed.headerState
    }
}
