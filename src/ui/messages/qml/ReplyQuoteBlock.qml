import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// The quoted message above a reply's text: name and a two-line quote;
// a tap jumps to the quoted message.
Rectangle {
    id: root
    objectName: "replyQuote"

    property bool own: false
    property string replyName
    property string replyText
    property real maxWidth
    signal tapped()

    // Inside the own bubble (the accent, in both themes) the quote is light
    // on a darkened panel, so that it reads as well as the bubble's text.
    readonly property color accent: own ? AppTheme.ownQuoteBar : AppTheme.messageAccent
    readonly property color nameColor: own ? AppTheme.ownQuoteText : accent
    readonly property color textColor: own ? AppTheme.ownQuoteText : AppTheme.secondaryText

    width: Math.min(maxWidth, Math.max(nameText.implicitWidth, quoteText.implicitWidth) + 18)
    height: visible ? column.height + 16 + 6 : 0
    color: "transparent"

    Rectangle {
        width: parent.width
        height: parent.height - 6
        radius: AppRadius.r6
        objectName: "replyQuotePanel"
        color: root.own ? AppTheme.ownQuoteFill : AppTheme.hairline
        Rectangle { width: 2; height: parent.height; color: root.accent }
        Column {
            id: column
            x: 10; y: 8
            width: parent.width - 18
            Text {
                id: nameText
                objectName: "replyName"
                text: root.replyName
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.caption22
                font.weight: Font.DemiBold
                color: root.nameColor
            }
            Text {
                id: quoteText
                objectName: "replyText"
                width: parent.width
                text: root.replyText
                textFormat: Text.PlainText
                font.pixelSize: AppTextSizes.caption24
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                color: root.textColor
            }
        }
        MouseArea { anchors.fill: parent; onClicked: root.tapped() }
    }
}
