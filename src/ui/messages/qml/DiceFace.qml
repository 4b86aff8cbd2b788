pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// The face of a dice message (1 for a value outside 1..6).
Rectangle {
    id: root
    objectName: "diceFace"

    property int value: 1
    readonly property int face: ChatViewRules.diceFace(value)
    // What a screen reader says.
    readonly property string label: ChatViewRules.diceLabel(value)
    readonly property var pips: [[], [4], [0, 8], [0, 4, 8], [0, 2, 6, 8], [0, 2, 4, 6, 8], [0, 2, 3, 5, 6, 8]][face]

    width: 48; height: 48; radius: AppRadius.r10
    color: AppTheme.card
    border.color: AppTheme.controlBorder
    Accessible.role: Accessible.Graphic
    Accessible.name: label

    Grid {
        anchors.centerIn: parent
        columns: 3
        spacing: 4
        Repeater {
            model: 9
            delegate: Rectangle {
                id: pip
                required property int index
                width: 9; height: 9; radius: width / 2
                color: root.pips.indexOf(pip.index) >= 0 ? (root.face === 1 ? AppTheme.danger : AppTheme.titleText) : "transparent"
            }
        }
    }
}
