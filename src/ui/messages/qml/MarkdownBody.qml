import QtQuick
import Quorvane.Kit
import Quorvane.Messages

// A Markdown message laid out from its blocks. Texts are the renderer's
// own escaped markup; pictures never load; tables, lists, quotes, rules
// and code blocks each get their look.
Column {
    id: root
    objectName: "markdownBody"

    property var blocks: []
    property real maxWidth: 300
    property color textColor: AppTheme.titleText
    property color linkColor: AppTheme.messageAccent
    property bool isMe: false
    signal linkActivated(string link)

    spacing: 6
    width: Math.min(maxWidth, Math.max(childrenRect.width, 1))

    Repeater {
        model: root.blocks.length
        delegate: Loader {
            id: blockLoader
            required property int index
            readonly property var block: root.blocks[index] ?? ({})
            readonly property int depth: (blockLoader.block.quote ?? 0)
            readonly property real indent: blockLoader.depth * 11 + (blockLoader.block.indent ?? 0) * 14
            x: indent
            sourceComponent: {
                switch (blockLoader.block.kind) {
                case "code": return codeBlock
                case "table": return table
                case "rule": return rule
                default: return textBlock
                }
            }
            Rectangle {
                visible: blockLoader.depth > 0
                x: -8
                width: 3
                height: blockLoader.height
                color: root.isMe ? AppTheme.onAccent : AppTheme.messageAccent
            }

            Component {
                id: textBlock
                Row {
                    spacing: 4
                    Text {
                        visible: blockLoader.block.kind === "item"
                        text: blockLoader.block.task === 1 ? "☑" : blockLoader.block.task === 0 ? "☐"
                              : (blockLoader.block.marker ?? "")
                        color: root.textColor
                        font.pixelSize: AppTextStyles.fontAtScale(16, AppTextStyles.textScale).pixelSize
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "markdownText"
                        readonly property int level: blockLoader.block.level ?? 0
                        width: Math.min(implicitWidth, root.maxWidth - blockLoader.indent - 20)
                        text: blockLoader.block.html ?? ""
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        color: root.textColor
                        linkColor: root.linkColor
                        lineHeight: 1.4
                        // Sizes follow the chosen text size.
                        font.pixelSize: level === 1 ? AppTextSizes.title36 : (level === 2 || level === 3) ? AppTextSizes.title34 : AppTextSizes.body32
                        font.weight: level === 1 || level === 2 ? Font.Bold : level > 2 ? Font.DemiBold : Font.Normal
                        onLinkActivated: function(link) { root.linkActivated(link) }
                    }
                }
            }
            Component {
                id: codeBlock
                CodeBlockViewer {
                    code: blockLoader.block.code ?? ""
                    highlighted: blockLoader.block.highlighted ?? ""
                    languageLabel: blockLoader.block.languageLabel ?? ""
                    width: Math.min(root.maxWidth - blockLoader.indent, Math.max(160, implicitWidth))
                }
            }
            Component {
                id: rule
                Rectangle {
                    width: root.maxWidth - blockLoader.indent
                    height: 1
                    color: Qt.rgba(root.textColor.r, root.textColor.g, root.textColor.b, 0.2)
                }
            }
            Component {
                id: table
                Grid {
                    id: tableGrid
                    objectName: "markdownTable"
                    readonly property var cells: (blockLoader.block.header ?? []).concat(
                                                     [].concat.apply([], blockLoader.block.rows ?? []))
                    columns: Math.max(1, blockLoader.block.columns ?? 1)
                    Repeater {
                        model: tableGrid.cells.length
                        delegate: Rectangle {
                            id: cellBox
                            required property int index
                            readonly property string html: tableGrid.cells[index] ?? ""
                            readonly property int position: index
                            width: cell.implicitWidth + 16
                            height: cell.implicitHeight + 8
                            color: "transparent"
                            border.width: 1
                            border.color: Qt.rgba(root.textColor.r, root.textColor.g, root.textColor.b, 0.2)
                            Text {
                                id: cell
                                anchors.centerIn: parent
                                text: cellBox.html
                                textFormat: Text.StyledText
                                color: root.textColor
                                linkColor: root.linkColor
                                font.pixelSize: AppTextStyles.fontAtScale(14, AppTextStyles.textScale).pixelSize
                                font.bold: cellBox.position < (blockLoader.block.header ?? []).length
                                onLinkActivated: function(link) { root.linkActivated(link) }
                            }
                        }
                    }
                }
            }
        }
    }
}
