import QtQuick
import Quorvane.Kit

// A round toolbar button with its label below; the label takes the tap too.
Item {
    id: button
    property string label
    property string glyph
    property bool active: false
    property color fixedColor: "transparent"
    signal tapped()
    width: 64
    height: 52 + 6 + 16
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 52; height: 52; radius: width / 2
        color: button.fixedColor.a > 0 ? button.fixedColor : (button.active ? AppTheme.onMediaText : AppTheme.onMediaFillRaised)
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: button.glyph
            font.pixelSize: AppTextSizes.headline44
            color: button.active && button.fixedColor.a === 0 ? AppTheme.mediaBlack : AppTheme.onMediaText
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        text: button.label
        font.pixelSize: AppTextSizes.caption22
        color: AppTheme.onMediaSecondaryText
    }
    MouseArea { anchors.fill: parent; onClicked: button.tapped() }
}
