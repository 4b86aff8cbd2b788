import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Devices

// "音视频设置": which camera, microphone and speaker calls and meetings use,
// and whether the camera starts on. The current device of each kind is
// marked (a saved one restored to the mark); a row chosen here is saved for
// the next call or meeting and switches no device now.
Rectangle {
    id: page
    objectName: "avDevicesPage"
    color: AppTheme.pageBackground

    readonly property AvDevicesPageState pageState: DevicePages.avDevicesState(page)
    readonly property DeviceSelection selection: pageState.controller.selection

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        Rectangle { anchors.fill: parent; color: AppTheme.card }
        Item {
            id: back
            objectName: "pageBackButton"
            width: 48; height: parent.height
            AppIcon { anchors.centerIn: parent; name: "chevron"; rotation: 180; size: 20; color: AppTheme.titleText }
            MouseArea { anchors.fill: parent; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: back.right; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: "音视频设置"
            elide: Text.ElideRight
            font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700)
            color: AppTheme.titleText
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppTheme.divider }
    }

    BusyIndicator {
        objectName: "avDevicesLoading"
        anchors.centerIn: parent
        visible: !page.pageState.ready
        running: visible
    }

    component Card: Rectangle {
        id: card
        default property alias content: inner.data
        width: parent ? parent.width : 0
        height: inner.implicitHeight + 24
        radius: AppRadius.r12
        color: AppTheme.card
        Rectangle {
            anchors.fill: parent; anchors.topMargin: 2; anchors.bottomMargin: -3
            z: -1; radius: card.radius; color: AppTheme.hoverTint
        }
        Column { id: inner; x: 12; y: 12; width: parent.width - 24 }
    }

    Flickable {
        objectName: "avDevicesList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: page.pageState.ready
        contentHeight: body.implicitHeight + 32
        clip: true

        Column {
            id: body
            y: 16
            width: Math.min(600, parent.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            Card {
                Item {
                    width: parent.width; height: 40
                    Text {
                        textFormat: Text.PlainText
                        anchors { left: parent.left; leftMargin: 4; verticalCenter: parent.verticalCenter }
                        text: "进入会议自动开启摄像头"
                        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                        color: AppTheme.titleText
                    }
                    Switch {
                        id: autoOpen
                        objectName: "avAutoOpenCameraSwitch"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        checked: page.pageState.autoOpenCamera
                        onToggled: page.pageState.setAutoOpenCamera(checked)
                        indicator: Rectangle {
                            implicitWidth: 44; implicitHeight: 24; radius: AppRadius.r12
                            x: autoOpen.leftPadding
                            y: (autoOpen.height - height) / 2
                            color: autoOpen.checked ? AppTheme.accent : AppTheme.border
                            Rectangle {
                                x: autoOpen.checked ? parent.width - width - 2 : 2
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20; height: 20; radius: width / 2; color: AppTheme.card
                            }
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                leftPadding: 4
                wrapMode: Text.Wrap
                text: "关闭后，加入会议或通话时摄像头默认关闭，可在通话中手动开启。"
                font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
            Card {
                AvDeviceSection {
                    width: parent.width
                    title: "摄像头"; icon: "camera"; rowPrefix: "avCamera"; idleColor: AppTheme.card; animated: false
                    devices: page.selection.cameras
                    selectedId: page.selection.selectedCameraId
                    onChosen: id => page.pageState.chooseCamera(id)
                }
            }
            Card {
                AvDeviceSection {
                    width: parent.width
                    title: "麦克风"; icon: "microphone"; rowPrefix: "avMicrophone"; idleColor: AppTheme.card; animated: false
                    devices: page.selection.microphones
                    selectedId: page.selection.selectedMicrophoneId
                    onChosen: id => page.pageState.chooseMicrophone(id)
                }
            }
            Card {
                AvDeviceSection {
                    width: parent.width
                    title: "扬声器"; icon: "speaker"; rowPrefix: "avSpeaker"; idleColor: AppTheme.card; animated: false
                    devices: page.selection.speakers
                    selectedId: page.selection.selectedSpeakerId
                    onChosen: id => page.pageState.chooseSpeaker(id)
                }
            }
        }
    }
}
