pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Moments

// One user's moments: their cover, name and avatar, then their posts.
Rectangle {
    id: page
    objectName: "userMomentsPage"
    color: AppTheme.pageBackground

    property string userId
    property string displayName
    property string avatarUrl
    readonly property bool wide: LayoutModes.isWide(Window.width)
    readonly property alias momentsState: userState

    UserMomentsPageState {
        id: userState
        onToastRequested: function(message, type) { AppToast.show(message, type === "error" ? AppToast.Error : AppToast.Info) }
    }
    Component.onCompleted: userState.start(page.userId)

    function openComment(index, moment, replyToUserId, replyToName) {
        commentPopup.openFor(index, moment, replyToUserId, replyToName)
    }
    // An author or a commenter: that person's profile; the signed-in
    // user's own id opens nothing here.
    function openUser(userId) {
        if (userId === "" || userId === userState.currentUserId) return
        ProfilePages.open(page, userId, "")
    }
    function openPictures(urls, index) {
        const url = FeaturePages.urlOf(FeaturePages.MomentsPhotoViewer)
        const component = String(url) === "" ? null : Qt.createComponent(url)
        if (component === null || component.status !== Component.Ready) return
        DetailPane.pushRoute(page, component.createObject(null, { imageUrls: urls, initialIndex: Math.max(0, index) }))
    }

    function openVideo(url) {
        if (url === "") return
        const made = videoPage.createObject(null, { videoUrl: url })
        if (page.wide) DetailPane.pushDetailPage(page, made)
        else DetailPane.pushRoute(page, made)
    }
    Component { id: videoPage; MomentVideoPage {} }

    MomentCommentPopup {
        id: commentPopup
        onSent: function(index, content, reply, replyName) { userState.sendComment(index, content, reply, replyName) }
    }

    Rectangle {
        id: band
        z: 3
        width: parent.width
        height: 52
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.accent }
            GradientStop { position: 1; color: AppTheme.accent }
        }
        AppIcon {
            objectName: "userMomentsBack"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            name: "back"; size: 22; color: AppTheme.onAccent
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            objectName: "userMomentsTitle"
            anchors.centerIn: parent
            text: page.displayName
            textFormat: Text.PlainText
            font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 600)
            color: AppTheme.onAccent
        }
    }

    ListView {
        id: list
        objectName: "userMomentsList"
        anchors { top: band.bottom; bottom: parent.bottom; left: parent.left; right: parent.right }
        clip: true
        model: userState.model
        topMargin: refreshHeader.held ? refreshHeader.height : 0
        onDragEnded: if (refreshHeader.pull >= refreshHeader.height) userState.refresh()
        onAtYEndChanged: if (atYEnd && count > 0 && userState.footerState === "idle") userState.loadMore()
        // The header and the footer come from files of their own and are
        // given their values from here: a view's header or footer made from
        // a component of this (bound) file is never made.
        header: Qt.createComponent("UserMomentsListHeader.qml")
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
            property: "coverUrl"
            value: userState.displayCoverUrl
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: list.headerItem
            property: "displayName"
            value: page.displayName
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: list.headerItem
            property: "avatarUrl"
            value: page.avatarUrl
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: list.headerItem
            property: "showsEmpty"
            value: !userState.isLoading && list.count === 0
            when: list.headerItem !== null
            restoreMode: Binding.RestoreNone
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
            value: userState.footerState
            when: list.footerItem !== null
            restoreMode: Binding.RestoreNone
        }
        Connections {
            target: list.footerItem as MomentsListFooter
            function onRetry() { userState.loadMore() }
        }
        delegate: MomentEntranceWrapper {
            id: row
            required property var moment
            required property int index
            width: ListView.view ? ListView.view.width : 0
            MomentCard {
                width: row.width
                moment: row.moment
                canDelete: false
                avatarTappable: row.moment.own !== true
                onLikeTapped: userState.toggleLike(row.index)
                onCommentTapped: page.openComment(row.index, row.moment, "", "")
                onAvatarTapped: page.openUser(row.moment.userId)
                onDeleteCommentTapped: function(commentId) { userState.deleteComment(row.index, commentId) }
                onReplyTapped: function(userId, name) { page.openComment(row.index, row.moment, userId, name) }
                onUserTapped: function(userId) { page.openUser(userId) }
                onPictureTapped: function(urls, index) { page.openPictures(urls, index) }
                onVideoTapped: function(url) { page.openVideo(url) }
            }
        }
    }
    MomentsRefreshHeader {
        id: refreshHeader
        objectName: "userMomentsRefreshHeader"
        z: 2
        flickable: list
        headerState: userState.headerState
    }
}
