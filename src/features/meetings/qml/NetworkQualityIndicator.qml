pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Meetings
import Quorvane.Kit

// The connection's chip in the top bar: up to three bars in the level's
// colour, or a crossed wifi sign when down; a tap names the level.
Rectangle {
    id: chip
    objectName: "meetingNetworkIndicator"
    property int quality: 0
    readonly property var look: MeetingInteractions.qualityLook(quality)
    readonly property string levelName: look.name
    readonly property int bars: look.bars
    width: 36; height: 24; radius: AppRadius.r12
    color: AppTheme.onMediaFillRaised

    Row {
        anchors.centerIn: parent
        visible: !chip.look.down
        spacing: 2
        Repeater {
            model: 3
            delegate: Rectangle {
                required property int index
                anchors.bottom: parent.bottom
                width: 3; height: 5 + 3 * index; radius: AppRadius.bar
                color: index < chip.bars ? chip.look.colour : AppTheme.onMediaFillPressed
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: chip.look.down
        text: "⊘"; font.pixelSize: AppFixedText.glyph14; color: chip.look.colour
    }
    MouseArea { anchors.fill: parent; onClicked: popup.visible = true }

    // The level's name at the bottom of the window until tapped away.
    Item {
        id: popup
        objectName: "meetingNetworkPopup"
        visible: false
        parent: chip.Window.contentItem
        anchors.fill: parent
        z: 950
        MouseArea { anchors.fill: parent; onClicked: popup.visible = false }
        Rectangle {
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 40 }
            width: popupText.implicitWidth + 32; height: 40; radius: AppRadius.r12
            color: AppTheme.stagePanel
            Text {
                textFormat: Text.PlainText
                id: popupText
                objectName: "meetingNetworkPopupText"
                anchors.centerIn: parent
                text: chip.levelName
                font.pixelSize: AppTextSizes.body28
                color: chip.look.colour
            }
        }
    }
}
