pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The program's own 32 px title bar (the system's is hidden): a drag area
// that moves the window (not while full screen) and maximises or restores
// it on a double click, then minimise, maximise/restore and close. Close
// asks the window to close, which the window service turns into its close
// behaviour.
Rectangle {
    id: bar
    objectName: "appTitleBar"

    property Window window
    readonly property bool maximized: window !== null && window.visibility === Window.Maximized
    readonly property bool fullScreen: window !== null && window.visibility === Window.FullScreen

    height: 32
    color: AppTheme.headerBackground

    function toggleMaximized() {
        if (!bar.window)
            return
        if (bar.maximized)
            bar.window.showNormal()
        else
            bar.window.showMaximized()
    }

    MouseArea {
        objectName: "titleBarDragArea"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: buttons.left }
        propagateComposedEvents: true
        onPressed: function(mouse) {
            if (bar.window && !bar.fullScreen)
                bar.window.startSystemMove()
            mouse.accepted = true
        }
        onDoubleClicked: bar.toggleMaximized()
    }

    Row {
        id: buttons
        anchors.right: parent.right
        height: parent.height
        Repeater {
            model: [
                { name: "titleBarMinimize", icon: "minimize", size: 16 },
                { name: "titleBarMaximize", icon: "maximize", size: 15 },
                { name: "titleBarClose", icon: "close", size: 16 }
            ]
            Rectangle {
                id: button
                required property int index
                required property var modelData
                objectName: button.modelData.name
                readonly property bool isClose: button.index === 2
                readonly property bool hovered: hover.containsMouse
                width: 46; height: bar.height
                color: !hovered ? "transparent"
                     : isClose ? AppTheme.danger
                     : (AppTheme.hoverTint)
                AppIcon {
                    anchors.centerIn: parent
                    name: button.index === 1 && bar.maximized ? "restore" : button.modelData.icon
                    size: button.index === 1 && bar.maximized ? 13 : button.modelData.size
                    color: button.hovered ? (button.isClose ? AppTheme.onAccent : AppTheme.titleBarIconHovered)
                                          : (AppTheme.titleBarIcon)
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (!bar.window)
                            return
                        if (button.index === 0)
                            bar.window.showMinimized()
                        else if (button.index === 1)
                            bar.toggleMaximized()
                        else
                            bar.window.close()
                    }
                }
            }
        }
    }
}
