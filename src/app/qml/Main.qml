import QtQuick
import Quorvane.Shell
import Quorvane.Account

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
    color: "white"

    Component { id: loginPageComponent; LoginPage {} }
    Component { id: consentApp; ConsentApp { loginPage: loginPageComponent; homePage: homePageComponent } }
    Component { id: homePageComponent; HomeShell {} }
    Component { id: appRoot; AppRoot { firstPage: loginPageComponent; homePage: homePageComponent } }

    AppTitleBar {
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

    CloseWindowDialog {
        id: closeDialog
        onFinished: function(choice, remember) { ShellController.windowService.closeDialogFinished(choice, remember) }
    }
    Connections {
        target: ShellController.windowService
        function onCloseDialogRequested() { closeDialog.open() }
    }
    Component.onCompleted: ShellController.windowService.dialogHost = closeDialog
}
