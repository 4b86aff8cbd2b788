pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Kit
import Quorvane.Meetings

// The six quick reactions above the toolbar: a tap throws one into the
// meeting and closes the picker. It grows in from the bottom when shown and
// takes no room while fully hidden.
Item {
    id: picker
    objectName: "meetingEmojiPicker"
    property string meetingId
    property bool shown: false
    signal closeRequested()
    readonly property var emojis: ["👍", "❤️", "😂", "👏", "🎉", "🔥"]
    property real progress: shown ? 1 : 0
    Behavior on progress { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

    visible: progress > 0
    implicitWidth: pill.width
    implicitHeight: visible ? pill.height : 0
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: pill
        readonly property real naturalWidth: row.implicitWidth + 16
        readonly property real fit: picker.parent && picker.parent.width > 0 ? Math.min(1, (picker.parent.width - 24) / naturalWidth) : 1
        width: naturalWidth * fit
        height: (row.implicitHeight + 12) * fit
        radius: height / 2
        color: AppTheme.scrimStrong
        opacity: picker.progress
        transform: Scale {
            origin.x: pill.width / 2; origin.y: pill.height
            xScale: 0.8 + 0.2 * picker.progress; yScale: 0.8 + 0.2 * picker.progress
        }
        Row {
            id: row
            x: 8 * pill.fit; y: 6 * pill.fit
            scale: pill.fit
            transformOrigin: Item.TopLeft
            Repeater {
                model: picker.emojis
                delegate: Item {
                    id: option
                    required property string modelData
                    required property int index
                    objectName: "meetingEmojiOption" + index
                    property string emoji: modelData
                    width: glyph.implicitWidth + 12; height: glyph.implicitHeight
                    Text {
                        textFormat: Text.PlainText
                        id: glyph
                        objectName: "meetingEmojiGlyph"
                        anchors.centerIn: parent
                        text: option.modelData
                        // The application's families, the colour emoji fonts among them.
                        font: AppTextStyles.fontAtScale(28, AppTextStyles.textScale)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            MeetingInteractions.emoji.sendReaction(picker.meetingId, option.modelData)
                            picker.closeRequested()
                        }
                    }
                }
            }
        }
    }
}
