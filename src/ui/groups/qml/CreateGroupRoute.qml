import QtQuick
import Quorvane.Shell
import Quorvane.Groups

// "创建群聊" as an opener shows it: the state over the user's friends, and
// the new group's chat opened on the server's answer: in the detail pane
// in place of this page, else as a route once this page has closed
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
            const inPane = DetailPane.maybeOf(route) !== null
            const chat = args.id ? GroupPages.chatPage(args, inPane) : null
            if (inPane) {
                if (chat)
                    DetailPane.openDetailPage(route, chat)
                else
                    DetailPane.closeDetailPage(route)
                return
            }
            route.closed(true)
            DetailPane.closeDetailPage(route)
            if (chat)
                DetailPane.pushRoute(null, chat)
        }
    }
}
