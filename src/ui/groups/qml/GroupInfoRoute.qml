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

    function push(component, state) {
        const page = component.createObject(null, { pageState: state })
        GroupPages.adopt(state, page)
        DetailPane.pushDetailPage(route, page)
    }

    GroupInfoPage {
        id: info
        objectName: "groupInfoRoutePage"
        anchors.fill: parent
        pageState: GroupPages.infoState(route, route.conversation)
        onMembersPageRequested: function(args) { route.push(membersPage, GroupPages.membersState(route, args)) }
        onJoinRequestsRequested: route.push(joinRequestsPage, GroupPages.joinRequestsState(route, route.conversation.id || ""))
    }
}
