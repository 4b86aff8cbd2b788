pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quorvane.Shell

// The home on narrow windows: the current tab page above the bottom tab
// bar. Every tab page stays alive; only the current one shows.
Item {
    id: mobile
    objectName: "mobileHomeLayout"

    property list<Component> pages
    property int currentTab: 0
    property int friendRequestCount: 0
    property int momentsUnreadCount: 0
    signal tabTapped(int index)

    StackLayout {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: tabBar.top }
        currentIndex: mobile.currentTab
        Repeater {
            model: mobile.pages.length
            Loader {
                required property int index
                sourceComponent: mobile.pages[index]
            }
        }
    }
    BottomTabBar {
        id: tabBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        currentTab: mobile.currentTab
        friendRequestCount: mobile.friendRequestCount
        momentsUnreadCount: mobile.momentsUnreadCount
        onTapped: function(index) { mobile.tabTapped(index) }
    }
}
