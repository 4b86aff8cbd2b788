import QtQuick
import Quorvane.Kit

// A padlock drawn in one colour (an emoji padlock keeps its own colours,
// so it cannot show a state); open shows the shackle lifted off the body.
Item {
    id: root

    property color color: AppTheme.secondaryText
    property bool open: false

    implicitWidth: 16
    implicitHeight: 18

    // The shackle: the upper half of a ring, with its legs down into the body.
    Item {
        x: root.width * 0.22
        y: root.open ? -root.height * 0.12 : 0
        width: root.width * 0.56
        height: root.height * 0.5
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height * 2
            radius: width / 2
            color: "transparent"
            border.width: Math.max(1.5, root.width * 0.13)
            border.color: root.color
        }
    }
    Rectangle {
        objectName: "padlockBody"
        y: root.height * 0.42
        width: root.width
        height: root.height * 0.58
        radius: Math.max(2, root.width * 0.14)
        color: root.color
    }
}
