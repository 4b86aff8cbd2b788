import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// The top bar of the group sub-pages: back, the title, and trailing
// controls given as children.
Rectangle {
    id: bar
    property string title
    default property alias trailing: trailingRow.data
    signal back()
    height: 52
    color: AppTheme.card

    Text {
        textFormat: Text.PlainText
        id: backArrow
        objectName: "pageBackButton"
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        text: "‹"; font.pixelSize: AppFixedText.glyph26; color: AppTheme.titleText
        TapHandler { onTapped: bar.back() }
    }
    Text {
        objectName: "pageTitle"
        anchors { left: backArrow.right; leftMargin: 12; right: trailingRow.left; rightMargin: 8
                  verticalCenter: parent.verticalCenter }
        text: bar.title; textFormat: Text.PlainText; elide: Text.ElideRight
        font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText
    }
    Row {
        id: trailingRow
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 8
    }
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: AppTheme.divider }
}
