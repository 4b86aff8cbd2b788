import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The home screen on tablet and desktop widths: the navigation rail, the
// selected tab's page, the draggable divider and the detail pane. Items
// inside find the pane's controller through "detailPaneController" (the
// page operations of DetailPane look for it). Escape keys that the focused
// view leaves unused step back in the pane.
FocusScope {
    id: layout
    objectName: "desktopHomeLayout"

    property list<Component> pages
    property int friendRequestCount: 0
    property int momentsUnreadCount: 0
    property string avatarUrl
    // Every tap on a rail tab, the current one too: the shell counts the
    // quick taps on "我" that turn the hidden debug entry on and off.
    signal tabTapped(int index)

    readonly property alias layoutState: layoutState
    readonly property var detailPaneController: layoutState.controller
    readonly property int mode: LayoutModes.modeOf(Window.width > 0 ? Window.width : width)

    DesktopHomeLayoutState { id: layoutState }

    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Escape && !event.isAutoRepeat)
            layoutState.escapePressed()
        event.accepted = false
    }

    // The list pane's tab page: only the selected page exists, another tab
    // discards its state.
    component TabList: Loader {
        property list<Component> pages
        property int selectedTab
        sourceComponent: selectedTab >= 0 && selectedTab < pages.length ? pages[selectedTab] : pages[0]
    }
    Component { id: listPage; TabList {} }

    ResponsiveLayoutBuilder {
        id: builder
        anchors.fill: parent
        mobileBuilder: listPage
        tabletBuilder: wideView
        desktopBuilder: wideView
    }

    Component {
        id: wideView
        ResizableSplitView {
            rail: Component { DesktopNavRail {} }
            list: Component { TabList {} }
            detail: Component { DetailPaneView {} }
        }
    }

    // The views the loaders made see no id of this file: the layout's state
    // and counts are bound into them from here, and their requests come back
    // here. A view the loaders drop keeps what it had (see HomeShell).
    readonly property ResizableSplitView splitView: builder.item as ResizableSplitView
    readonly property DesktopNavRail navRail: splitView ? splitView.railItem as DesktopNavRail : null
    readonly property Item tabList: splitView ? splitView.listItem : builder.item as Item
    readonly property DetailPaneView detailView: splitView ? splitView.detailItem as DetailPaneView : null
    Binding { target: layout.splitView; property: "mode"; value: layout.mode; restoreMode: Binding.RestoreNone }
    Binding { target: layout.tabList; property: "pages"; value: layout.pages; restoreMode: Binding.RestoreNone }
    Binding { target: layout.tabList; property: "selectedTab"; value: layoutState.selectedTab; restoreMode: Binding.RestoreNone }
    Binding { target: layout.detailView; property: "controller"; value: layoutState.controller; restoreMode: Binding.RestoreNone }
    Binding { target: layout.navRail; property: "selectedTab"; value: layoutState.selectedTab; restoreMode: Binding.RestoreNone }
    Binding { target: layout.navRail; property: "friendRequestCount"; value: layout.friendRequestCount; restoreMode: Binding.RestoreNone }
    Binding { target: layout.navRail; property: "momentsFlag"; value: layout.momentsUnreadCount > 0; restoreMode: Binding.RestoreNone }
    Binding { target: layout.navRail; property: "avatarUrl"; value: layout.avatarUrl; restoreMode: Binding.RestoreNone }
    Connections {
        target: layout.navRail
        function onTabSelected(index) {
            layoutState.selectTab(index)
            layout.tabTapped(index)
        }
        function onNewInstanceRequested() { layoutState.openSecondInstance() }
        function onSwitchAccountRequested() { layoutState.logoutToLogin() }
        function onLogoutRequested() { layout.openLogoutDialog() }
    }

    // The logout confirmation exists from its first request on: most
    // sessions never open it.
    signal logoutDialogRequested()
    component LogoutHost: Item {
        id: host
        property DesktopHomeLayout layout
        ConfirmLogoutDialog {
            id: logoutDialog
            onConfirmed: host.layout.layoutState.logoutToLogin()
            Component.onCompleted: open()
        }
        Connections {
            target: host.layout
            function onLogoutDialogRequested() { logoutDialog.open() }
        }
    }
    Loader {
        id: logoutDialogHost
        active: false
        sourceComponent: Component { LogoutHost {} }
    }
    Binding { target: logoutDialogHost.item; property: "layout"; value: layout; restoreMode: Binding.RestoreNone }
    function openLogoutDialog() {
        if (logoutDialogHost.active)
            logoutDialogRequested()
        else
            logoutDialogHost.active = true
    }
}
