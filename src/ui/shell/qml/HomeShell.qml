import QtQuick
import QtQuick.Layouts
import Quorvane.Shell
import Quorvane.Kit

// The signed-in user's home. Narrow windows: one page with the bottom tab
// bar. Tablet and desktop widths: the desktop home layout with the rail and
// the list/detail split. The four tab pages are the same components in both.
Item {
    id: shell
    objectName: "homeShell"

    // The tab pages in tab order: 消息, 联系人, 发现, 我.
    property list<Component> pages: [chatPage, contactsPage, discoverPage, mePage]
    readonly property real mediaWidth: Window.width > 0 ? Window.width : width
    readonly property bool wide: LayoutModes.isWide(mediaWidth)
    readonly property alias state: shellState

    // The network settings page the node warning strip opens.
    property Component networkSettingsPage

    // The update prompt (a forced update, or the start-up check's answer).
    signal updatePromptRequested(var info)

    HomeShellState {
        id: shellState
        onUpdatePromptRequested: function(info) { shell.updatePromptRequested(info) }
    }

    Component { id: chatPage; TabPageLoader { tabIndex: 0; title: "消息" } }
    Component { id: contactsPage; TabPageLoader { tabIndex: 1; title: "联系人" } }
    Component { id: discoverPage; TabPageLoader { tabIndex: 2; title: "发现" } }
    Component { id: mePage; TabPageLoader { tabIndex: 3; title: "我" } }

    Rectangle { anchors.fill: parent; color: AppTheme.pageBackground }

    // While no server node is reachable: a strip above either layout.
    NodeUnavailableBanner {
        id: nodeWarning
        anchors { left: parent.left; right: parent.right; top: parent.top }
        settingsPage: shell.networkSettingsPage
    }

    ResponsiveLayoutBuilder {
        objectName: "homeLayoutBuilder"
        anchors { left: parent.left; right: parent.right; top: nodeWarning.bottom; bottom: parent.bottom }
        mobileBuilder: mobileLayout
        desktopBuilder: desktopLayout
    }

    Component {
        id: desktopLayout
        DesktopHomeLayout {
            pages: shell.pages
            friendRequestCount: shellState.friendRequestCount
            momentsUnreadCount: shellState.momentsUnreadCount
            avatarUrl: shellState.avatarUrl
            onTabTapped: function(index) { shellState.countHiddenEntryTap(index) }
        }
    }

    Component {
        id: mobileLayout
        Item {
            objectName: "mobileHomeLayout"
            // Every tab page stays alive; only the current one shows.
            StackLayout {
                anchors { left: parent.left; right: parent.right; top: parent.top; bottom: tabBar.top }
                currentIndex: shellState.currentTab
                Repeater {
                    model: shell.pages.length
                    Loader { sourceComponent: shell.pages[index] }
                }
            }
            BottomTabBar {
                id: tabBar
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                currentTab: shellState.currentTab
                friendRequestCount: shellState.friendRequestCount
                momentsUnreadCount: shellState.momentsUnreadCount
                onTapped: function(index) { shellState.onBottomTabTap(index) }
            }
        }
    }
}
