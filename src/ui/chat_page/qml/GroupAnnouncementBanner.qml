import QtQuick
import Quorvane.Kit

// The group's announcement above the messages: a tap opens the announcement
// page, the close control hides the banner (the page clears the
// controller's showAnnouncement; nothing is stored or sent).
//   shown   a group, the announcement not dismissed, its text not empty
//   text    the announcement's text
Rectangle {
    id: root
    objectName: "groupAnnouncementBanner"

    property bool shown: false
    property string text

    signal closeRequested()
    signal openRequested()

    visible: shown
    implicitHeight: shown ? Math.max(40, line.implicitHeight + 16) : 0
    height: implicitHeight
    color: AppTheme.warningTint

    MouseArea {
        objectName: "announcementOpenArea"
        anchors.fill: parent
        onClicked: root.openRequested()
    }
    Text {
        textFormat: Text.PlainText
        id: speaker
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "🔈"
        font.pixelSize: AppFixedText.glyph14
    }
    Text {
        id: line
        objectName: "announcementText"
        anchors.left: speaker.right
        anchors.leftMargin: 8
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: AppTextSizes.small26
        color: AppTheme.warningText
    }
    Text {
        textFormat: Text.PlainText
        id: chevron
        anchors.right: close.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: "›"
        font.pixelSize: AppFixedText.glyph18
        color: AppTheme.warningText
    }
    Text {
        textFormat: Text.PlainText
        id: close
        objectName: "announcementClose"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "✕"
        font.pixelSize: AppFixedText.glyph13
        color: AppTheme.warningText
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            onClicked: root.closeRequested()
        }
    }
}
