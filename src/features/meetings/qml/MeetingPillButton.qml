import QtQuick
import Quorvane.Kit

// A pill of an icon and a label on a light tint of its colour.
Rectangle {
    id: pill
    property string glyph
    property string label
    property color tint: AppTheme.onMediaText
    signal tapped()
    width: row.implicitWidth + 24
    height: 30
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.3)
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.5)
    border.width: 1
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text { textFormat: Text.PlainText; text: pill.glyph; font.pixelSize: AppTextSizes.small26; anchors.verticalCenter: parent.verticalCenter }
        Text { textFormat: Text.PlainText; text: pill.label; font.pixelSize: AppTextSizes.caption24; color: pill.tint; anchors.verticalCenter: parent.verticalCenter }
    }
    MouseArea { anchors.fill: parent; onClicked: pill.tapped() }
}
