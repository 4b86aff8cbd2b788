import QtQuick
import Quorvane.Kit
import Quorvane.Groups

// "创建群聊" as an opener shows it: the state over the user's friends, and
// the new group's chat opened on the server's answer: in place of this
// page when it lies in the detail pane; else, once this page has closed,
// in the home's pane on wide windows or as a route on narrow ones
// (closed(true) tells the opener to reload its list).
Item {
    id: route
    objectName: "createGroupRoute"
    signal closed(bool created)

    CreateGroupPage {
        id: create
        anchors.fill: parent
        closesItself: false
        pageState: GroupPages.createGroupState(route)
        onChatRequested: function(args) {
            if (DetailPane.maybeOf(route) !== null) {
                const chat = args.id ? GroupPages.chatPage(args, true) : null
                if (chat)
                    DetailPane.openDetailPage(route, chat)
                else
                    DetailPane.closeDetailPage(route)
                return
            }
            route.closed(true)
            DetailPane.closeDetailPage(route)
            if (args.id)
                ChatPages.show(args)
        }
    }
}
