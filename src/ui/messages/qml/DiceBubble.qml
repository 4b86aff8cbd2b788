import QtQuick
import Quorvane.Chat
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

    DiceFace {
        id: die
        x: 10 + root.shake * 5
        y: 10
        rotation: root.shake * 0.16 * 180 / Math.PI
        value: root.face
    }
}
