import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// The delivery mark and time label under a message: failed (tap to
// resend), sending, the group's read count, read, sent. Other people's
// messages show the time alone. The mark pops in whenever its key changes,
// so every new group read count animates.
Row {
    id: root
    objectName: "messageStatusIndicator"

    property bool isMe: false
    property bool readByPeer: false
    // A double holds the pending seqId (2^53 - 1) exactly.
    property real seqId: 0
    property bool isGroup: false
    property int groupReadCount: 0
    property bool sendFailed: false
    property var clientMessageId: null
    property var timeText: null

    signal resendRequested(string clientMessageId)

    readonly property string statusKey: ChatViewRules.statusKey(isMe, readByPeer, seqId, isGroup, groupReadCount, sendFailed)
    // The mark's pop-in runs.
    readonly property bool popping: pop.running

    spacing: 4

    Item {
        id: markBox
        objectName: "statusMark_" + root.statusKey
        visible: root.statusKey !== ""
        width: visible ? mark.width : 0
        height: mark.height
        anchors.verticalCenter: parent.verticalCenter

        Item {
            id: mark
            width: childrenRect.width
            height: 14
            transformOrigin: Item.Center

            Rectangle {
                objectName: "statusFailedMark"
                visible: root.statusKey === "failed"
                width: 14; height: 14; radius: width / 2
                color: AppTheme.danger
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "!"
                    color: AppTheme.onAccent
                    font.pixelSize: AppFixedText.glyph11
                    font.bold: true
                }
                MouseArea {
                    objectName: "statusResendArea"
                    anchors.fill: parent
                    anchors.margins: -6
                    enabled: root.statusKey === "failed" && root.clientMessageId !== null && root.clientMessageId !== undefined
                    onClicked: root.resendRequested(root.clientMessageId)
                }
            }
            Canvas {
                id: spinner
                visible: root.statusKey === "sending"
                width: 12; height: 12
                y: 1
                onPaint: {
                    const c = getContext("2d")
                    c.reset()
                    c.lineWidth = 1.5
                    c.strokeStyle = AppTheme.secondaryText
                    c.beginPath()
                    c.arc(6, 6, 5, 0, 1.5 * Math.PI)
                    c.stroke()
                }
                RotationAnimator on rotation {
                    running: spinner.visible
                    from: 0; to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "statusGroupRead"
                visible: root.statusKey.startsWith("group_read_")
                text: ChatViewRules.groupReadText(root.groupReadCount)
                color: root.groupReadCount < 1 ? AppTheme.secondaryText : AppTheme.accent
                font.pixelSize: AppTextSizes.caption22
            }
            Text {
                textFormat: Text.PlainText
                visible: root.statusKey === "read" || root.statusKey === "sent"
                text: root.statusKey === "read" ? "✓✓" : "✓"
                color: root.statusKey === "read" ? AppTheme.success : AppTheme.secondaryText
                font.pixelSize: AppTextSizes.caption22
            }
        }
    }

    Text {
        objectName: "statusTime"
        anchors.verticalCenter: parent.verticalCenter
        text: root.timeText ?? ""
        textFormat: Text.PlainText
        font.pixelSize: AppTextSizes.caption22
        color: AppTheme.secondaryText
    }

    onStatusKeyChanged: if (statusKey !== "") pop.restart()

    ParallelAnimation {
        id: pop
        NumberAnimation {
            target: mark; property: "scale"; from: 0.5; to: 1; duration: 320
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
        }
        NumberAnimation {
            target: mark; property: "opacity"; from: 0; to: 1; duration: 320
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
        }
    }
}
