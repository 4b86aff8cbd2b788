import QtQuick
import QtQuick.Controls.Basic

// The input bar's tool buttons: emoji (a keyboard while the panel is
// open), file, pictures or videos, and the voice call of one-to-one chats.
Row {
    id: root
    objectName: "chatInputToolbar"

    property bool emojiPanelOpen: false
    property bool showVoiceCall: true

    signal emojiToggled()
    signal pickFileRequested()
    signal pickMediaRequested()
    signal voiceCallRequested()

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
            anchors.centerIn: parent
            text: tool.glyph
            font.pixelSize: 18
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
    ToolGlyph {
        objectName: "voiceCallButton"
        visible: root.showVoiceCall
        glyph: "📞"
        tip: "语音通话"
        onActivated: root.voiceCallRequested()
    }
}
