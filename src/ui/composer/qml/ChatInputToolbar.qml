import QtQuick
import Quorvane.Kit
import QtQuick.Controls.Basic

// The input bar's tool buttons: emoji (a keyboard while the panel is
// open), file, pictures or videos, hold to talk, and the voice call of
// one-to-one chats.
Row {
    id: root
    objectName: "chatInputToolbar"

    property bool emojiPanelOpen: false
    property bool showVoiceCall: true
    property bool recording: false
    property int recordingSeconds: 0

    signal emojiToggled()
    signal pickFileRequested()
    signal pickMediaRequested()
    signal voiceCallRequested()
    // Hold to talk: pressed, released over the button (send), or released
    // elsewhere or taken away (discard).
    signal recordPressed()
    signal recordReleased()
    signal recordCancelled()

    spacing: 4
    leftPadding: 8

    component ToolGlyph: Item {
        id: tool
        property string icon
        property string tip
        signal activated()
        width: 36; height: 32
        opacity: press.pressed ? 0.4 : 1
        AppIcon {
            anchors.centerIn: parent
            name: tool.icon
            size: 20
            color: AppTheme.titleText
        }
        MouseArea {
            id: press
            anchors.fill: parent
            hoverEnabled: true
            onClicked: tool.activated()
        }
        ToolTip.visible: press.containsMouse
        ToolTip.delay: 500
        ToolTip.text: tool.tip
    }

    ToolGlyph {
        objectName: "toolEmoji"
        icon: root.emojiPanelOpen ? "keyboard" : "smile"
        tip: "表情"
        onActivated: root.emojiToggled()
    }
    ToolGlyph {
        objectName: "toolFile"
        icon: "document"
        tip: "文件"
        onActivated: root.pickFileRequested()
    }
    ToolGlyph {
        objectName: "toolMedia"
        icon: "photo"
        tip: "图片/视频"
        onActivated: root.pickMediaRequested()
    }
    Rectangle {
        id: recordButton
        objectName: "voiceRecordButton"
        readonly property bool recording: root.recording
        readonly property int seconds: root.recordingSeconds
        width: root.recording ? recordLabel.implicitWidth + 16 : 36
        height: 32
        radius: AppRadius.r6
        color: root.recording ? AppTheme.accent : "transparent"
        Text {
            id: recordLabel
            objectName: "voiceRecordLabel"
            anchors.centerIn: parent
            visible: root.recording
            text: root.recording ? "松开 发送 " + root.recordingSeconds + "\"" : ""
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.small26
            color: AppTheme.onAccent
        }
        AppIcon {
            anchors.centerIn: parent
            visible: !root.recording
            name: "microphone"
            size: 20
            color: AppTheme.titleText
        }
        MouseArea {
            id: recordPress
            anchors.fill: parent
            hoverEnabled: true
            onPressed: root.recordPressed()
            onReleased: function(mouse) {
                if (recordPress.containsMouse)
                    root.recordReleased()
                else
                    root.recordCancelled()
            }
            onCanceled: root.recordCancelled()
        }
        ToolTip.visible: recordPress.containsMouse && !root.recording
        ToolTip.delay: 500
        ToolTip.text: "按住 说话"
    }
    ToolGlyph {
        objectName: "voiceCallButton"
        visible: root.showVoiceCall
        icon: "phone"
        tip: "语音通话"
        onActivated: root.voiceCallRequested()
    }
}
