import QtQuick
import Quorvane.Shell
import Quorvane.Groups

// The group info page as an opener pushes it: made from a conversation
// map, its state made for it, the member list and the join requests
// pushed on top.
Item {
    id: route
    objectName: "groupInfoRoute"
    property var conversation: ({})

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

    GroupInfoPage {
        id: info
        objectName: "groupInfoRoutePage"
        anchors.fill: parent
        pageState: GroupPages.infoState(route, route.conversation)
        onMembersPageRequested: function(args) { route.push(membersPage, GroupPages.membersState(route, args)) }
        onJoinRequestsRequested: route.push(joinRequestsPage, GroupPages.joinRequestsState(route, info.pageState.groupId))
        // The page's own map: it holds the members the announcements judge
        // managers by.
        onAnnouncementsRequested: route.push(announcementsPage, GroupPages.announcementsState(route, info.pageState.group))
        onQrCodeRequested: route.push(qrCodePage, GroupPages.qrCodeState(route, info.pageState.groupId),
                                      { groupName: info.pageState.name,
                                        groupAvatarUrl: info.pageState.group.groupAvatar || info.pageState.group.group_avatar || "" })
    }
}
