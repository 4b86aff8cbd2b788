import QtQuick
import Quorvane.Kit

// A round toggle of the call: bright while the thing it controls is on,
// dim while off, its label below.
Item {
    id: toggle
    property string label
    property string glyph
    property bool on: false
    signal clicked()
    width: 64
    height: 52 + 6 + 16

    Rectangle {
        id: disc
        anchors.horizontalCenter: parent.horizontalCenter
        width: 52
        height: 52
        radius: width / 2
        color: toggle.on ? AppTheme.onAccent : AppTheme.onMediaFillRaised
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: toggle.glyph
            font.pixelSize: AppTextSizes.headline44
            color: toggle.on ? AppTheme.stageBackground : AppTheme.onAccent
        }
        MouseArea { anchors.fill: parent; onClicked: toggle.clicked() }
    }
    Text {
        textFormat: Text.PlainText
        anchors.top: disc.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        text: toggle.label
        font.pixelSize: AppTextSizes.caption22
        color: AppTheme.onMediaSecondaryText
    }
}
