import QtQuick
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Groups

// The group info page as an opener pushes it: made from a conversation
// map, its state made for it, the member list and the join requests
// pushed on top. The search in the conversation and its picture gallery
// open the pages registered as "conversationMessageSearch" and
// "conversationMediaGallery" (given conversationId, conversation, title
// and inDetailPane); while none is registered the rows only raise
// messageSearchRequested / mediaGalleryRequested.
Item {
    id: route
    objectName: "groupInfoRoute"
    property var conversation: ({})
    // True when the page sits in the detail pane: its sub-pages open there.
    // Unset, it is judged when a sub-page opens (the route is made before it
    // is put in its place).
    property var inDetailPane: undefined
    function paneMode() {
        return route.inDetailPane === undefined ? DetailPane.maybeOf(route) !== null : !!route.inDetailPane
    }
    signal messageSearchRequested(var args)
    signal mediaGalleryRequested(var args)
    // The conversation as this page or one it opened changed it (a new
    // name, remark, nickname or announcement), for the chat it came from.
    signal conversationUpdated(var conversation)

    Component { id: membersPage; GroupMembersPage {} }
    Component { id: joinRequestsPage; GroupJoinRequestsPage {} }
    Component { id: announcementsPage; GroupAnnouncementsPage {} }
    Component { id: qrCodePage; GroupQrCodePage {} }

    function push(component, state, extra) {
        const props = extra || {}
        props.pageState = state
        const page = component.createObject(null, props)
        GroupPages.adopt(state, page)
        DetailPane.pushDetailPage(route, page)
    }

    // A page another feature registered under the identifier, else nothing.
    function openRegistered(feature, args) {
        const url = FeaturePages.urlOf(feature)
        if (String(url).length === 0)
            return false
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return false
        const inPane = route.paneMode()
        const page = component.createObject(null, { conversationId: args.conversationId,
                                                    conversation: args.conversation,
                                                    title: args.title,
                                                    inDetailPane: inPane })
        if (!page)
            return false
        if (inPane)
            DetailPane.pushDetailPage(route, page)
        else
            DetailPane.pushRoute(route, page)
        return true
    }

    Connections {
        target: info.pageState
        function onConversationUpdated(conversation) { route.conversationUpdated(conversation) }
    }

    GroupInfoPage {
        id: info
        objectName: "groupInfoRoutePage"
        anchors.fill: parent
        pageState: GroupPages.infoState(route, route.conversation)
        onMembersPageRequested: function(args) { route.push(membersPage, GroupPages.membersState(route, args)) }
        onJoinRequestsRequested: route.push(joinRequestsPage, GroupPages.joinRequestsState(route, info.pageState.groupId))
        // The page's own map: it holds the members the announcements judge
        // managers by.
        onAnnouncementsRequested: {
            const state = GroupPages.announcementsState(route, info.pageState.group)
            state.conversationUpdated.connect(route.conversationUpdated)
            route.push(announcementsPage, state)
        }
        onQrCodeRequested: route.push(qrCodePage, GroupPages.qrCodeState(route, info.pageState.groupId),
                                      { groupName: info.pageState.name,
                                        groupAvatarUrl: info.pageState.avatarUrl })
        onMessageSearchRequested: function(args) {
            route.openRegistered(FeaturePages.ConversationMessageSearch, args)
            route.messageSearchRequested(args)
        }
        onMediaGalleryRequested: function(args) {
            route.openRegistered(FeaturePages.ConversationMediaGallery, args)
            route.mediaGalleryRequested(args)
        }
    }
}
