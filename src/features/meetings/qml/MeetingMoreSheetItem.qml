import QtQuick
import Quorvane.Kit

// One entry of the room's "更多" sheet: a round icon with its label.
Item {
    id: entry
    property string label
    property string glyph
    signal tapped()
    width: 64; height: 48 + 6 + 16
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 48; height: 48; radius: width / 2
        color: AppTheme.onMediaFill
        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: entry.glyph; font.pixelSize: AppTextSizes.title40; color: AppTheme.onMediaSecondaryText }
    }
    Text {
        textFormat: Text.PlainText
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        text: entry.label; font.pixelSize: AppTextSizes.caption22; color: AppTheme.onMediaSecondaryText
    }
    MouseArea { anchors.fill: parent; onClicked: entry.tapped() }
}
