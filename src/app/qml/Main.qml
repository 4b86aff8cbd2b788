import QtQuick
import Quorvane.Shell
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Account
import Quorvane.Settings

// The main window: the program's own title bar over the root that start-up
// chose (the consent application or the root view), and the close dialog
// the window service asks through. Hidden until the window service has set
// it up and the first frame may be drawn.
Window {
    id: mainWindow
    objectName: "mainWindow"
    visible: false
    width: 1200
    height: 800
    color: AppTheme.card

    // The stock controls the kit does not restyle (buttons, text fields)
    // take their colours from the palette: the theme's tokens, like every
    // other view.
    palette {
        window: AppTheme.card
        windowText: AppTheme.titleText
        base: AppTheme.inputFill
        alternateBase: AppTheme.pageBackground
        text: AppTheme.titleText
        button: AppTheme.inputFill
        buttonText: AppTheme.titleText
        brightText: AppTheme.tabLabel
        placeholderText: AppTheme.tabLabel
        highlight: AppTheme.accent
        highlightedText: AppTheme.onAccent
        light: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.08)
        midlight: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.16)
        mid: AppTheme.divider
        dark: AppTheme.divider
        shadow: AppTheme.controlShadow
    }

    // The login page and the home as both roots show them, each with the
    // network settings page it opens. A page made from a component sees no
    // id of this file: the home's update prompt goes to the dialog below
    // through UpdatePrompt, as the start-up check's does.
    component LoginScreen: LoginPage {
        id: loginPage
        onNetworkSettingsRequested: DetailPane.pushRoute(loginPage, loginNetworkSettings)
        Component { id: loginNetworkSettings; NetworkSettingsPage {} }
    }
    component HomeScreen: HomeShell {
        networkSettingsPage: Component { NetworkSettingsPage {} }
        onUpdatePromptRequested: function(info) { UpdatePrompt.show(info) }
    }
    Component {
        id: consentApp
        ConsentApp {
            loginPage: Component { LoginScreen {} }
            homePage: Component { HomeScreen {} }
        }
    }
    Component {
        id: appRoot
        AppRoot {
            firstPage: Component { LoginScreen {} }
            homePage: Component { HomeScreen {} }
        }
    }

    DesktopTitleBar {
        id: titleBar
        z: 10
        width: parent.width
        window: mainWindow
    }

    Loader {
        anchors { top: titleBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        sourceComponent: ShellController.rootView === ShellController.ConsentApp ? consentApp
                       : ShellController.rootView === ShellController.AppRoot ? appRoot : null
    }

    // The hidden debug entry, above every page, dialog route and the login
    // page alike.
    DebugEntryOverlay {
        anchors { top: titleBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        z: 5
    }

    UpdateDialog {
        id: updateDialog
        anchors { top: titleBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
    }
    Connections {
        target: UpdatePrompt
        function onShowRequested(info) { updateDialog.show(info) }
    }

    // The close dialog is made on the first close that asks: a start-up
    // shows no dialog. Its host is known to the window service from the
    // start, so that a close asks rather than goes to the tray.
    Loader {
        id: closeDialogHost
        active: false
        sourceComponent: Item {
            CloseWindowDialog {
                id: closeDialog
                onFinished: function(choice, remember) { ShellController.windowService.closeDialogFinished(choice, remember) }
                Component.onCompleted: open()
            }
            Connections {
                target: ShellController.windowService
                function onCloseDialogRequested() { closeDialog.open() }
            }
        }
    }
    Connections {
        target: ShellController.windowService
        function onCloseDialogRequested() { closeDialogHost.active = true }
    }
    Component.onCompleted: ShellController.windowService.dialogHost = closeDialogHost
}
