import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// One legal document before consent: its name, why no content is shown, and
// its address to copy. Starts no request and embeds no web view.
Item {
    id: page
    objectName: "legalDocumentPage"

    property alias title: state.title
    property alias url: state.url
    signal back()

    LegalDocumentPageState { id: state }

    Rectangle { anchors.fill: parent; color: AppTheme.card }

    Rectangle {
        id: bar
        width: parent.width; height: 48
        color: AppTheme.card
        ToolButton {
            objectName: "legalBackButton"
            anchors.verticalCenter: parent.verticalCenter
            x: 8
            text: "‹"
            font.pixelSize: 26
            onClicked: page.back()
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: state.title
            font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 600)
            color: AppTheme.titleText
        }
    }

    Flickable {
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: column.height + 48
        clip: true
        Column {
            id: column
            x: 24; y: 16
            width: page.width - 48
            Text {
                textFormat: Text.PlainText
                objectName: "legalTitle"
                width: parent.width
                text: state.title
                font: AppTextStyles.fontAtScale(22, AppTextStyles.textScale, 700)
                color: AppTheme.titleText
            }
            Item { width: 1; height: 16 }
            Text {
                objectName: "legalIntro"
                width: parent.width
                text: state.introText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                lineHeight: 1.7
                color: AppTheme.bodyText
            }
            Item { width: 1; height: 18 }
            TextEdit {
                objectName: "legalUrlText"
                width: parent.width
                text: state.url
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: AppTextStyles.fontAtScale(15, AppTextStyles.textScale).family
                font.pixelSize: 15
                font.underline: true
                color: AppTheme.accent
            }
            Item { width: 1; height: 24 }
            Text {
                objectName: "legalClosing"
                width: parent.width
                text: state.closingText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                lineHeight: 1.7
                color: AppTheme.secondaryText
            }
        }
    }
}
