import QtQuick
import Quorvane.Kit

// A tile's camera-off look: a person in a box over the name.
Column {
    property string name
    anchors.centerIn: parent
    spacing: 8
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 48; height: 48; radius: AppRadius.r12
        color: AppTheme.stageControlPressed
        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "👤"; font.pixelSize: AppFixedText.glyph26; opacity: 0.38 }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 140)
        text: parent.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: AppTextSizes.caption22
        color: AppTheme.onMediaTertiaryText
    }
}
