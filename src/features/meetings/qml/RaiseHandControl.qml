import QtQuick
import Quorvane.Meetings
import Quorvane.Kit

// The raised hands over the stage: a counter at the top right while any
// hand is up; at the bottom right the creator's list of hands (allowing one
// lowers it everywhere) or everybody else's own hand, which shows raised
// only once the server has said so.
Item {
    id: control
    objectName: "meetingRaiseHandControl"
    property bool isCreator: false
    property string meetingId
    readonly property MeetingRaiseHandService hands: MeetingInteractions.raiseHand
    readonly property int count: hands.raisedCount
    property real bob: 0
    // How far down the counter reaches while it shows: the stage keeps its
    // tiles below it, so that it covers no tile's corner.
    readonly property real counterBottom: counter.visible ? counter.y + counter.height : 0

    Component.onCompleted: hands.startLater()

    SequentialAnimation {
        running: true
        loops: Animation.Infinite
        NumberAnimation { target: control; property: "bob"; from: 0; to: -6; duration: 1200; easing.type: Easing.InOutCubic }
        NumberAnimation { target: control; property: "bob"; from: -6; to: 0; duration: 1200; easing.type: Easing.InOutCubic }
    }

    Rectangle {
        id: counter
        objectName: "meetingRaiseHandCounter"
        anchors { top: parent.top; right: parent.right; margins: 12 }
        visible: control.count > 0
        width: counterRow.implicitWidth + 16; height: 30; radius: height / 2
        color: AppTheme.scrimStrong
        Row {
            id: counterRow
            anchors.centerIn: parent
            spacing: 4
            Text { textFormat: Text.PlainText; text: "✋"; font.pixelSize: AppFixedText.glyph18; y: control.bob }
            Text {
                textFormat: Text.PlainText
                objectName: "meetingRaiseHandCount"
                anchors.verticalCenter: parent.verticalCenter
                text: control.count
                font.pixelSize: AppTextSizes.body28; font.weight: Font.DemiBold
                color: AppTheme.warning
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: control.isCreator
            onClicked: control.openList()
        }
    }

    Rectangle {
        objectName: "meetingRaiseHandListButton"
        visible: control.isCreator
        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
        width: 44; height: 44; radius: AppRadius.r12
        color: control.count > 0 ? AppTheme.warningSoft : AppTheme.onMediaFillRaised
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "✋"; font.pixelSize: AppFixedText.glyph22
            opacity: control.count > 0 ? 1 : 0.5
        }
        Rectangle {
            visible: control.count > 0
            anchors { top: parent.top; right: parent.right; topMargin: 4; rightMargin: 4 }
            width: 16; height: 16; radius: AppRadius.r4
            color: AppTheme.danger
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: control.count; font.pixelSize: AppFixedText.mark9; font.weight: Font.DemiBold; color: AppTheme.onAccent }
        }
        MouseArea { anchors.fill: parent; onClicked: control.openList() }
    }

    Rectangle {
        objectName: "meetingRaiseHandButton"
        readonly property bool raised: control.hands.myHandRaised
        visible: !control.isCreator
        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
        width: 44; height: 44; radius: AppRadius.r12
        color: raised ? AppTheme.warningSoft : AppTheme.onMediaFillRaised
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            anchors.verticalCenterOffset: parent.raised ? control.bob : 0
            text: "✋"; font.pixelSize: AppFixedText.glyph22
            opacity: parent.raised ? 1 : 0.7
        }
        MouseArea {
            anchors.fill: parent
            onClicked: parent.raised ? control.hands.lowerHand(control.meetingId) : control.hands.raiseHand(control.meetingId)
        }
    }

    // Only the creator opens it, and only while a hand is up.
    function openList() {
        if (!isCreator || count === 0)
            return
        const actions = []
        const list = hands.raisedList()
        for (let i = 0; i < list.length; ++i)
            actions.push({ label: "✋ " + list[i].label, trailing: "允许发言", name: "meetingRaiseHandAllow_" + list[i].userId, userId: list[i].userId })
        listSheet.actions = actions
        listSheet.open()
    }

    MeetingActionSheet {
        id: listSheet
        objectName: "meetingRaiseHandSheet"
        title: "举手列表 (" + control.count + ")\n点击用户可允许其发言"
        cancelLabel: "关闭"
        onChosen: function(index) { control.hands.allowSpeak(control.meetingId, actions[index].userId) }
    }
}
