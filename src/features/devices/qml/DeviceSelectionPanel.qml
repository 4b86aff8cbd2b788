pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Kit
import Quorvane.Devices

// The picker's card: microphones, speakers and cameras of one controller,
// each following its list and selection live. A row switches that device at
// once (for the call or meeting only; nothing is saved); the card stays.
Rectangle {
    id: panel
    objectName: "deviceSelectionPanel"

    property AvDeviceController controller
    readonly property DeviceSelection selection: controller ? controller.selection : null

    implicitWidth: 340
    implicitHeight: Math.min(440, body.implicitHeight + 24)
    radius: AppRadius.r12
    color: AppTheme.card
    border.width: 0.5
    border.color: AppTheme.divider

    // The floating shadow, approximated by two faint rings.
    Rectangle {
        anchors.fill: parent; anchors.margins: -2; anchors.topMargin: 2; anchors.bottomMargin: -8
        z: -1; radius: parent.radius + 2; color: AppTheme.hoverTint
    }
    Rectangle {
        anchors.fill: parent; anchors.topMargin: 3; anchors.bottomMargin: -4
        z: -1; radius: parent.radius; color: AppTheme.pressTint
    }

    component Divider: Rectangle {
        x: 12; width: body.width - 24; height: 0.5; color: AppTheme.divider
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 12
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: parent.width
            spacing: 8

            AvDeviceSection {
                width: body.width
                title: "麦克风"; icon: "microphone"; rowPrefix: "pickerMicrophone"
                devices: panel.selection ? panel.selection.microphones : []
                selectedId: panel.selection ? panel.selection.selectedMicrophoneId : ""
                onChosen: id => panel.selection.setMicrophone(id)
            }
            Divider {}
            AvDeviceSection {
                width: body.width
                title: "扬声器"; icon: "speaker"; rowPrefix: "pickerSpeaker"
                devices: panel.selection ? panel.selection.speakers : []
                selectedId: panel.selection ? panel.selection.selectedSpeakerId : ""
                onChosen: id => panel.selection.setSpeaker(id)
            }
            Divider {}
            AvDeviceSection {
                width: body.width
                title: "摄像头"; icon: "camera"; rowPrefix: "pickerCamera"
                devices: panel.selection ? panel.selection.cameras : []
                selectedId: panel.selection ? panel.selection.selectedCameraId : ""
                onChosen: id => panel.selection.setCamera(id)
            }
        }
    }
}
