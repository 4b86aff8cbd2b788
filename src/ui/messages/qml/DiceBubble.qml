import QtQuick
import Quorvane.Media
import Quorvane.Messages
import Quorvane.Kit

// A dice: the face the server chose (1 when it is missing or out of
// range), rolled once when shown and again when the face changes.
BubbleFrame {
    id: root
    objectName: "diceBubble"

    property int face: 1

    color: isMe ? AppTheme.accent : AppTheme.otherBubble
    borderColor: AppTheme.border
    width: 68
    height: 68

    DiceMessage {
        objectName: "diceRoll"
        x: 10
        y: 10
        width: 48
        height: 48
        color: "transparent"
        border.width: 0
        value: root.face
        DiceFace { value: root.face }
    }
}
