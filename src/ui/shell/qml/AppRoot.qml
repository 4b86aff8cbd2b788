import QtQuick
import Quorvane.Shell
import Quorvane.Kit
import Quorvane.Seams

// The root view: the themes, the screen scaling with the stored font scale,
// the navigator (the application's navigator key) whose first page is the
// login page, and the toast overlay. A changed font scale re-lays out the
// text and keeps the page stack.
Item {
    id: root
    objectName: "appRoot"

    property Component firstPage
    // What a completed login shows in place of the whole page stack.
    property Component homePage

    Binding { target: AppTextStyles; property: "textScale"; value: FontScaleStore.scale }
    Binding { target: ScreenScale; property: "windowHeight"; value: root.height; when: root.height > 0 }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
        Behavior on color { ColorAnimation { duration: AppTheme.switchDurationMs; easing.type: Easing.Linear } }
    }

    AppNavigator {
        id: navigator
        anchors.fill: parent
        initialItem: root.firstPage
    }

    InAppBannerView {}

    // Deep links and the red-packet claim notices, for the root view's life.
    AppRootState { id: listeners }

    ToastView { anchors.fill: parent }

    Connections {
        target: ShellController
        function onHomeShellRequested() { if (root.homePage) navigator.replaceAll(root.homePage) }
        function onLoginPageRequested() { navigator.replaceAll(root.firstPage) }
    }

    Component.onCompleted: {
        ShellController.navigator = navigator
        listeners.start()
    }
}
