import QtQuick
import Quorvane.Kit
import Quorvane.Groups

// The invite landing page for a code of a link or a scanned picture: the
// group's chat, when it is already here, takes this page's place.
Item {
    id: route
    objectName: "groupInviteLandingRoute"
    required property string code

    GroupInviteLandingPage {
        anchors.fill: parent
        pageState: GroupPages.inviteLandingState(route, route.code)
        onChatRequested: function(args) {
            if (DetailPane.maybeOf(route) !== null) {
                const chat = GroupPages.chatPage(args, true)
                if (chat)
                    DetailPane.openDetailPage(route, chat)
                return
            }
            DetailPane.closeDetailPage(route)
            ChatPages.show(args)
        }
    }
}
