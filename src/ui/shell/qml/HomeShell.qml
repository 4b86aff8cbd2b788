import QtQuick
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
        id: layoutBuilder
        objectName: "homeLayoutBuilder"
        anchors { left: parent.left; right: parent.right; top: nodeWarning.bottom; bottom: parent.bottom }
        mobileBuilder: mobileLayout
        desktopBuilder: desktopLayout
    }
    Component { id: desktopLayout; DesktopHomeLayout {} }
    Component { id: mobileLayout; MobileHomeLayout {} }

    // The layout the builder made sees no id of this file: the pages and the
    // counts are bound into it from here, and its taps come back here. A
    // layout the builder drops keeps what it had until it is gone: taking
    // its pages back would close them while the new layout's are open.
    readonly property DesktopHomeLayout desktopView: layoutBuilder.item as DesktopHomeLayout
    readonly property MobileHomeLayout mobileView: layoutBuilder.item as MobileHomeLayout
    Binding { target: shell.desktopView; property: "pages"; value: shell.pages; restoreMode: Binding.RestoreNone }
    Binding { target: shell.desktopView; property: "friendRequestCount"; value: shellState.friendRequestCount; restoreMode: Binding.RestoreNone }
    Binding { target: shell.desktopView; property: "momentsUnreadCount"; value: shellState.momentsUnreadCount; restoreMode: Binding.RestoreNone }
    Binding { target: shell.desktopView; property: "avatarUrl"; value: shellState.avatarUrl; restoreMode: Binding.RestoreNone }
    Connections {
        target: shell.desktopView
        function onTabTapped(index) { shellState.countHiddenEntryTap(index) }
    }
    Binding { target: shell.mobileView; property: "pages"; value: shell.pages; restoreMode: Binding.RestoreNone }
    Binding { target: shell.mobileView; property: "currentTab"; value: shellState.currentTab; restoreMode: Binding.RestoreNone }
    Binding { target: shell.mobileView; property: "friendRequestCount"; value: shellState.friendRequestCount; restoreMode: Binding.RestoreNone }
    Binding { target: shell.mobileView; property: "momentsUnreadCount"; value: shellState.momentsUnreadCount; restoreMode: Binding.RestoreNone }
    Connections {
        target: shell.mobileView
        function onTabTapped(index) { shellState.onBottomTabTap(index) }
    }
}
