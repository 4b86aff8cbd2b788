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
        property string glyph
        property string tip
        signal activated()
        width: 36; height: 32
        opacity: press.pressed ? 0.4 : 1
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: tool.glyph
            font.pixelSize: 18
            // A glyph drawn from a plain font (☺) takes the text colour.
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
        glyph: root.emojiPanelOpen ? "⌨" : "☺"
        tip: "表情"
        onActivated: root.emojiToggled()
    }
    ToolGlyph {
        objectName: "toolFile"
        glyph: "📄"
        tip: "文件"
        onActivated: root.pickFileRequested()
    }
    ToolGlyph {
        objectName: "toolMedia"
        glyph: "🖼"
        tip: "图片/视频"
        onActivated: root.pickMediaRequested()
    }
    Rectangle {
        id: recordButton
        objectName: "voiceRecordButton"
        readonly property bool recording: root.recording
        readonly property int seconds: root.recordingSeconds
        width: recordLabel.implicitWidth + 16
        height: 32
        radius: 6
        color: root.recording ? AppTheme.accent : "transparent"
        Text {
            id: recordLabel
            objectName: "voiceRecordLabel"
            anchors.centerIn: parent
            text: root.recording ? "松开 发送 " + root.recordingSeconds + "\"" : "🎤"
            textFormat: Text.PlainText
            font.pixelSize: root.recording ? 13 : 18
            color: root.recording ? AppTheme.onAccent : AppTheme.titleText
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
        glyph: "📞"
        tip: "语音通话"
        onActivated: root.voiceCallRequested()
    }
}
