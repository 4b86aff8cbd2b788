import QtQuick
import Quorvane.Media
import Quorvane.Kit

// A voice message: play button, progress, duration, a bubble as wide as the
// voice is long, the speech-to-text button and, once there is one, the
// transcript underneath.
Column {
    id: root

    property var message: ({})
    property bool isMe: false
    property bool darkTheme: false
    readonly property alias voiceState: bubbleState

    spacing: 4

    VoiceMessageBubbleState {
        id: bubbleState
        message: root.message
    }
    onVisibleChanged: bubbleState.setShown(visible)

    Row {
        id: bubbleRow
        x: root.isMe ? root.width - width : 0
        spacing: 6
        layoutDirection: root.isMe ? Qt.RightToLeft : Qt.LeftToRight

        Rectangle {
            id: bubble
            objectName: "voiceBubble"
            width: Math.max(bubbleState.minWidth, bubbleState.maxWidth)
            height: 44
            radius: AppRadius.r10
            color: root.isMe ? AppTheme.messageAccent : (AppTheme.otherBubble)

            readonly property color contentColour: root.isMe ? AppTheme.onAccent : (AppTheme.titleText)

            MouseArea {
                objectName: "voiceBubbleTap"
                anchors.fill: parent
                onClicked: bubbleState.toggle()
            }

            Row {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 10
                spacing: 6

                Item {
                    id: playButton
                    objectName: "voicePlayButton"
                    width: 32
                    height: 32
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property string icon: bubbleState.loading ? "loading"
                                                   : (bubbleState.playing ? "pause" : "play")

                    Rectangle {
                        anchors.fill: parent
                        radius: AppRadius.r16
                        color: root.isMe ? AppTheme.onMediaFillPressed : AppTheme.accentSoft
                    }
                    // Spinner while loading.
                    Rectangle {
                        visible: playButton.icon === "loading"
                        anchors.centerIn: parent
                        width: 14; height: 14; radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: bubble.contentColour
                        RotationAnimation on rotation {
                            running: playButton.icon === "loading"
                            loops: Animation.Infinite
                            from: 0; to: 360; duration: 800
                        }
                    }
                    // Pause: two bars.
                    Row {
                        visible: playButton.icon === "pause"
                        anchors.centerIn: parent
                        spacing: 3
                        Rectangle { width: 3; height: 12; color: bubble.contentColour }
                        Rectangle { width: 3; height: 12; color: bubble.contentColour }
                    }
                    // Play: a triangle.
                    Text {
                        visible: playButton.icon === "play"
                        anchors.centerIn: parent
                        text: "\u25B6"
                        textFormat: Text.PlainText
                        font.pixelSize: AppFixedText.glyph12
                        color: bubble.contentColour
                    }
                }

                Item {
                    id: slider
                    objectName: "voiceSlider"
                    width: parent.width - playButton.width - durationLabel.width - 2 * parent.spacing
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property double value: Math.max(0, Math.min(1, bubbleState.progress))

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 3
                        radius: height / 2
                        color: root.isMe ? AppTheme.onMediaFillPressed : AppTheme.accentMedium
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width * slider.value
                        height: 3
                        radius: height / 2
                        color: bubble.contentColour
                    }
                    MouseArea {
                        anchors.fill: parent
                        function fractionAt(x) { return Math.max(0, Math.min(1, x / slider.width)) }
                        onPressed: (mouse) => bubbleState.seekTo(fractionAt(mouse.x))
                        onPositionChanged: (mouse) => { if (pressed) bubbleState.seekTo(fractionAt(mouse.x)) }
                    }
                }

                Text {
                    id: durationLabel
                    objectName: "voiceDuration"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bubbleState.durationText
                    textFormat: Text.PlainText
                    font.pixelSize: AppTextSizes.caption22
                    color: bubble.contentColour
                }
            }
        }

        Rectangle {
            id: transcribeButton
            objectName: "voiceTranscribeButton"
            visible: !bubbleState.hasTranscript
            anchors.verticalCenter: bubble.verticalCenter
            width: transcribeLabel.implicitWidth + 14
            height: 22
            radius: height / 2
            color: AppTheme.secondaryFill

            Text {
                id: transcribeLabel
                anchors.centerIn: parent
                visible: !bubbleState.transcribing
                text: "转文字"
                textFormat: Text.PlainText
                font.pixelSize: AppFixedText.mark10
                color: AppTheme.bodyText
            }
            Rectangle {
                objectName: "voiceTranscribeSpinner"
                visible: bubbleState.transcribing
                anchors.centerIn: parent
                width: 12; height: 12; radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: AppTheme.secondaryText
            }
            MouseArea {
                anchors.fill: parent
                onClicked: bubbleState.transcribe()
            }
        }
    }

    Text {
        objectName: "voiceTranscript"
        visible: bubbleState.hasTranscript
        x: root.isMe ? root.width - width : 0
        width: Math.min(implicitWidth, 280)
        wrapMode: Text.Wrap
        text: bubbleState.transcript
        textFormat: Text.PlainText
        font.pixelSize: AppTextSizes.caption24
        lineHeight: 1.4
        color: AppTheme.titleText
    }
}
