import QtQuick
import Quorvane.Kit

// A dice message: the die wobbles four times and settles on its face; a new
// value rolls it again. An item placed inside is the face that rolls (a
// bubble's own drawing of the pips); without one the die's glyph is drawn.
Rectangle {
    id: dice

    property var value: null
    property bool isMe: false
    default property alias faceItems: holder.data
    readonly property int face: (typeof dice.value === "number" && Number.isInteger(dice.value)
                                 && dice.value >= 1 && dice.value <= 6) ? dice.value : 1
    // The eased progress of the roll, 0 to 1.
    property real roll: 1
    readonly property bool rolling: rollAnimation.running
    readonly property real shift: 5 * Math.sin(8 * Math.PI * dice.roll) * (1 - dice.roll)
    readonly property real tilt: 0.16 * Math.sin(8 * Math.PI * dice.roll) * (1 - dice.roll)

    implicitWidth: 64
    implicitHeight: 64
    radius: AppRadius.r12
    color: dice.isMe ? AppTheme.accent : AppTheme.otherBubble
    border.width: dice.isMe ? 0 : 1
    border.color: AppTheme.border

    NumberAnimation {
        id: rollAnimation
        target: dice
        property: "roll"
        from: 0
        to: 1
        duration: 760
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    }

    Component.onCompleted: rollAnimation.restart()
    onValueChanged: rollAnimation.restart()

    Item {
        id: holder
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
        transform: [
            Rotation {
                origin.x: holder.width / 2
                origin.y: holder.height / 2
                angle: dice.tilt * 180 / Math.PI
            },
            Translate { x: dice.shift }
        ]
    }

    Text {
        id: faceText
        objectName: "diceFace"
        visible: holder.children.length === 0
        anchors.centerIn: parent
        text: String.fromCodePoint(0x2680 + dice.face - 1)
        textFormat: Text.PlainText
        font.pixelSize: AppTextSizes.display80
        color: dice.isMe ? AppTheme.onAccent : AppTheme.titleText
        transform: [
            Rotation {
                origin.x: dice.width / 2 - faceText.x
                origin.y: dice.height / 2 - faceText.y
                angle: dice.tilt * 180 / Math.PI
            },
            Translate { x: dice.shift }
        ]
    }
}
