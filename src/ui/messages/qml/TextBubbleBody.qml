import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// The body of a text bubble: Markdown blocks, or the text with its web
// links. The markup comes from the row (escaped text, links only for
// http and https); a link's href is its place in the row's linkUrls, and
// the address leaves exactly as written, to open through the host's check.
Item {
    id: root

    property bool isMarkdown: false
    property string bodyHtml
    property var markdownBlocks: []
    property var linkUrls: []
    property bool isMe: false
    // Empty for the theme's own colours.
    property string textColor
    property string markdownLinkColor
    property real maxWidth
    signal linkActivated(string link)

    readonly property color shownTextColor: textColor !== "" ? textColor : AppTheme.titleText

    function linkAddress(link) {
        const urls = root.linkUrls
        const at = Number(link)
        return Number.isInteger(at) && at >= 0 && at < urls.length ? urls[at] : ""
    }

    width: isMarkdown ? markdown.width : plain.width
    height: isMarkdown ? markdown.height : plain.height

    Text {
        id: plain
        objectName: "linkifiedText"
        visible: !root.isMarkdown
        width: Math.min(implicitWidth, root.maxWidth)
        text: root.bodyHtml
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        color: root.shownTextColor
        linkColor: AppTheme.messageAccent
        // The program's font with its whole family list (the colour emoji
        // font ahead of the generic ones): a single family here left emoji
        // to the system's fallback, which drew 😀 and ❤ from a plain font
        // in one colour (styled text does not take a font face per run).
        // The size follows the chosen text size, as all text of the app does.
        font.pixelSize: AppTextStyles.fontAtScale(16, AppTextStyles.textScale).pixelSize
        lineHeight: 1.4
        onLinkActivated: function(link) { root.linkActivated(root.linkAddress(link)) }
        HoverHandler { cursorShape: plain.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
    }

    MarkdownBody {
        id: markdown
        visible: root.isMarkdown
        blocks: root.isMarkdown ? root.markdownBlocks : []
        maxWidth: root.maxWidth
        textColor: root.shownTextColor
        linkColor: root.markdownLinkColor !== "" ? root.markdownLinkColor : AppTheme.messageAccent
        isMe: root.isMe
        onLinkActivated: function(link) { root.linkActivated(root.linkAddress(link)) }
    }
}
