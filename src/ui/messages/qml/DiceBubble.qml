import QtQuick
import Quorvane.Messages

// A dice: the face the server chose (1 when it is missing or out of
// range), rolled once when shown and again when the face changes.
BubbleFrame {
    id: root
    objectName: "diceBubble"

    property var row
    readonly property int face: row.diceFace ?? 1
    property real t: 1
    readonly property real shake: Math.sin(8 * Math.PI * t) * (1 - t)

    color: row.isMe ? "#1A6DFF" : "#F0F2F8"
    borderColor: "#E8EDF2"
    isMe: row.isMe === true
    width: 68
    height: 68

    onFaceChanged: roll.restart()
    Component.onCompleted: roll.restart()

    NumberAnimation {
        id: roll
        target: root
        property: "t"
        from: 0; to: 1
        duration: 760
        easing.type: Easing.OutCubic
    }

    Rectangle {
        id: die
        objectName: "diceFace"
        x: 10 + root.shake * 5
        y: 10
        width: 48; height: 48; radius: 10
        rotation: root.shake * 0.16 * 180 / Math.PI
        color: "white"
        border.color: "#D0D5DD"
        Accessible.name: root.row.diceLabel ?? ""
        readonly property var pips: [[], [4], [0, 8], [0, 4, 8], [0, 2, 6, 8], [0, 2, 4, 6, 8], [0, 2, 3, 5, 6, 8]][root.face]
        Grid {
            anchors.centerIn: parent
            columns: 3
            spacing: 4
            Repeater {
                model: 9
                delegate: Rectangle {
                    id: pip
                    required property int index
                    width: 9; height: 9; radius: 4.5
                    color: die.pips.indexOf(pip.index) >= 0 ? (root.face === 1 ? "#E53935" : "#1C1E2B") : "transparent"
                }
            }
        }
    }
}
