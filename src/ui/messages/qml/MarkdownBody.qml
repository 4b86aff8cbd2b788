pragma ComponentBehavior: Bound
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
        // One block: exactly one of the four looks below has a row, and the
        // block takes its size, as a loaded item would give it.
        delegate: Item {
            id: blockItem
            required property int index
            readonly property var block: root.blocks[index] ?? ({})
            readonly property int depth: (blockItem.block.quote ?? 0)
            readonly property real indent: blockItem.depth * 11 + (blockItem.block.indent ?? 0) * 14
            readonly property string look: {
                switch (blockItem.block.kind) {
                case "code": return "code"
                case "table": return "table"
                case "rule": return "rule"
                default: return "text"
                }
            }
            x: indent
            width: shown.width
            height: shown.height
            Rectangle {
                visible: blockItem.depth > 0
                x: -8
                width: 3
                height: blockItem.height
                color: root.isMe ? AppTheme.onAccent : AppTheme.messageAccent
            }

            Column {
                id: shown
                Repeater {
                    model: blockItem.look === "text" ? 1 : 0
                    delegate: Row {
                        spacing: 4
                        Text {
                            visible: blockItem.block.kind === "item"
                            text: blockItem.block.task === 1 ? "☑" : blockItem.block.task === 0 ? "☐"
                                  : (blockItem.block.marker ?? "")
                            color: root.textColor
                            font.pixelSize: AppTextStyles.fontAtScale(16, AppTextStyles.textScale).pixelSize
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "markdownText"
                            readonly property int level: blockItem.block.level ?? 0
                            width: Math.min(implicitWidth, root.maxWidth - blockItem.indent - 20)
                            text: blockItem.block.html ?? ""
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
                Repeater {
                    model: blockItem.look === "code" ? 1 : 0
                    delegate: CodeBlockViewer {
                        code: blockItem.block.code ?? ""
                        highlighted: blockItem.block.highlighted ?? ""
                        languageLabel: blockItem.block.languageLabel ?? ""
                        width: Math.min(root.maxWidth - blockItem.indent, Math.max(160, implicitWidth))
                    }
                }
                Repeater {
                    model: blockItem.look === "rule" ? 1 : 0
                    delegate: Rectangle {
                        width: root.maxWidth - blockItem.indent
                        height: 1
                        color: Qt.rgba(root.textColor.r, root.textColor.g, root.textColor.b, 0.2)
                    }
                }
                Repeater {
                    model: blockItem.look === "table" ? 1 : 0
                    delegate: Grid {
                        id: tableGrid
                        objectName: "markdownTable"
                        readonly property var cells: (blockItem.block.header ?? []).concat(
                                                         [].concat.apply([], blockItem.block.rows ?? []))
                        columns: Math.max(1, blockItem.block.columns ?? 1)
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
                                    font.bold: cellBox.position < (blockItem.block.header ?? []).length
                                    onLinkActivated: function(link) { root.linkActivated(link) }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
