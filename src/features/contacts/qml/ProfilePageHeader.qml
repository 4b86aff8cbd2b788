import QtQuick
import Quorvane.Kit

// The top bar of the profile pages: a back chevron (a blank of its width
// when the page is the pane's root), the title centred, and a blank on the
// right so that the title stays in the middle.
Rectangle {
    id: bar
    property string title: "用户信息"
    property bool showBack: true
    signal back()
    height: 52
    color: AppTheme.card

    Item {
        id: backSlot
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 44
        Text {
            textFormat: Text.PlainText
            objectName: "profileBackButton"
            visible: bar.showBack
            anchors.centerIn: parent
            text: "‹"; font.pixelSize: AppFixedText.glyph26; color: AppTheme.titleText
            TapHandler { onTapped: bar.back() }
        }
    }
    Text {
        objectName: "profilePageTitle"
        anchors.centerIn: parent
        width: parent.width - 2 * backSlot.width
        horizontalAlignment: Text.AlignHCenter
        text: bar.title; textFormat: Text.PlainText; elide: Text.ElideRight
        font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText
    }
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: AppTheme.divider }
}
