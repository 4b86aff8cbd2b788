import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Shell

// The program's own title bar (the system's is hidden): drag to move,
// double-click to maximise, and the three window buttons.
Rectangle {
    id: bar
    objectName: "appTitleBar"

    property Window window

    height: 32
    color: "white"

    MouseArea {
        anchors.fill: parent
        onPressed: if (bar.window) bar.window.startSystemMove()
        onDoubleClicked: toggleMaximized()
    }

    function toggleMaximized() {
        if (!bar.window)
            return
        if (bar.window.visibility === Window.Maximized)
            bar.window.showNormal()
        else
            bar.window.showMaximized()
    }

    Row {
        anchors.right: parent.right
        height: parent.height
        Repeater {
            model: [
                { name: "titleBarMinimize", glyph: "—" },
                { name: "titleBarMaximize", glyph: "□" },
                { name: "titleBarClose", glyph: "✕" }
            ]
            ToolButton {
                id: button
                objectName: modelData.name
                width: 44; height: bar.height
                text: modelData.glyph
                font.pixelSize: 12
                background: Rectangle {
                    color: !button.hovered && !button.down ? "transparent"
                         : (index === 2 ? "#FF4757" : "#F0F1F5")
                }
                onClicked: {
                    if (!bar.window)
                        return
                    if (index === 0)
                        bar.window.showMinimized()
                    else if (index === 1)
                        bar.toggleMaximized()
                    else
                        bar.window.close()
                }
            }
        }
    }
}
