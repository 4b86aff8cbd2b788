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

    Component {
        id: listPage
        Loader {
            // Only the selected page exists: another tab discards its state.
            sourceComponent: layoutState.selectedTab >= 0 && layoutState.selectedTab < layout.pages.length
                             ? layout.pages[layoutState.selectedTab] : layout.pages[0]
        }
    }

    ResponsiveLayoutBuilder {
        anchors.fill: parent
        mobileBuilder: listPage
        tabletBuilder: wideView
        desktopBuilder: wideView
    }

    Component {
        id: wideView
        ResizableSplitView {
            mode: layout.mode
            rail: DesktopNavRail {
                selectedTab: layoutState.selectedTab
                friendRequestCount: layout.friendRequestCount
                momentsFlag: layout.momentsUnreadCount > 0
                avatarUrl: layout.avatarUrl
                onTabSelected: function(index) {
                    layoutState.selectTab(index)
                    layout.tabTapped(index)
                }
                onNewInstanceRequested: layoutState.openSecondInstance()
                onSwitchAccountRequested: layoutState.logoutToLogin()
                onLogoutRequested: layout.openLogoutDialog()
            }
            list: listPage
            detail: Component { DetailPaneView { controller: layoutState.controller } }
        }
    }

    // The logout confirmation exists from its first request on: most
    // sessions never open it.
    signal logoutDialogRequested()
    Loader {
        id: logoutDialogHost
        active: false
        sourceComponent: Item {
            ConfirmLogoutDialog {
                id: logoutDialog
                onConfirmed: layoutState.logoutToLogin()
                Component.onCompleted: open()
            }
            Connections {
                target: layout
                function onLogoutDialogRequested() { logoutDialog.open() }
            }
        }
    }
    function openLogoutDialog() {
        if (logoutDialogHost.active)
            logoutDialogRequested()
        else
            logoutDialogHost.active = true
    }
}
