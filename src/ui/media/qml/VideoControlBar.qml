import QtQuick
import Quorvane.Kit
import QtQuick.Controls.Basic
import Quorvane.Media

// The viewer's bar for the video in view: play or pause, the position,
// the seek slider and the length. Disabled until the player knows the
// length.
Item {
    id: root
    objectName: "videoControlBar"

    property var player: null
    property color accent: AppTheme.accent
    property color textColor: AppTheme.titleText
    property color grey: AppTheme.secondaryText
    readonly property alias bar: bar

    implicitHeight: 40

    VideoControlBarState {
        id: bar
        player: root.player
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 16
        spacing: 6
        Item {
            objectName: "videoBarPlay"
            readonly property bool playing: bar.playing
            width: 36; height: 36
            anchors.verticalCenter: parent.verticalCenter
            enabled: bar.active
            opacity: enabled ? 1.0 : 0.4
            Text {
                anchors.centerIn: parent
                text: bar.playing ? "\u23F8\uFE0E" : "\u25B6\uFE0E"
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.title40
                color: root.textColor
            }
            TapHandler { onTapped: bar.togglePlay() }
        }
        Text {
            objectName: "videoBarPosition"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.positionText
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.caption22
            width: labelWidth.width
            horizontalAlignment: Text.AlignHCenter
            color: root.grey
        }
        Slider {
            id: slider
            objectName: "videoBarSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 36 - 6 * 3 - 2 * labelWidth.width
            enabled: bar.active
            from: 0
            to: bar.sliderTo
            value: bar.sliderValue
            onPressedChanged: pressed ? bar.dragStarted(value) : bar.dragEnded(value)
            onMoved: bar.dragMoved(value)
            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 3
                radius: height / 2
                color: AppTheme.border
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: AppRadius.bar
                    color: slider.enabled ? root.accent : root.grey
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 12; height: 12; radius: width / 2
                color: slider.enabled ? root.accent : root.grey
            }
        }
        Text {
            objectName: "videoBarDuration"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.durationText
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.caption22
            width: labelWidth.width
            horizontalAlignment: Text.AlignHCenter
            color: root.grey
        }
    }
    // Both labels as wide as the widest time of this length, so that they
    // keep their width while the time runs.
    TextMetrics {
        id: labelWidth
        font.pixelSize: AppTextSizes.caption22
        text: bar.durationText.replace(/[0-9]/g, "8") + " "
    }
}
