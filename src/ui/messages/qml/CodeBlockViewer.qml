import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// One fenced code block: a header with the language and the copy button,
// and the coloured code scrolling sideways, never wrapped.
Rectangle {
    id: root
    objectName: "codeBlock"

    property string code
    property string highlighted
    property string languageLabel

    implicitWidth: codeText.implicitWidth + 24
    height: header.height + body.height
    radius: AppRadius.r8
    color: AppTheme.inputFill

    CodeBlockViewerState { id: state }

    Rectangle {
        id: header
        width: parent.width
        height: 28
        radius: AppRadius.r8
        color: AppTheme.hairline
        Text {
            objectName: "codeLanguage"
            visible: root.languageLabel !== ""
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.languageLabel
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: AppTextSizes.caption22
            font.weight: Font.Medium
            color: AppTheme.hairline
        }
        // The marks are drawings of the project's own: a font may lack
        // these symbols and would draw boxes.
        Item {
            objectName: "codeCopyButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: copyRow.width
            height: copyRow.height
            Row {
                id: copyRow
                spacing: 4
                Image {
                    objectName: "codeCopyMark"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    sourceSize.width: 24; sourceSize.height: 24
                    opacity: state.copied ? 1 : 0.6
                    source: state.copied ? "qrc:/qt-project.org/imports/Quorvane/Kit/assets/check_green.svg" : "qrc:/qt-project.org/imports/Quorvane/Kit/assets/copy.svg"
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "codeCopyLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: state.copied ? "已复制" : "复制"
                    font.pixelSize: AppTextSizes.caption22
                    color: state.copied ? AppTheme.success : AppTheme.hairline
                }
            }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                onClicked: state.copyCode(root.code)
            }
        }
    }
    Flickable {
        id: body
        objectName: "codeScroller"
        y: header.height
        width: parent.width
        height: codeText.implicitHeight + 20
        contentWidth: codeText.implicitWidth + 24
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Text {
            id: codeText
            objectName: "codeText"
            x: 12; y: 8
            text: root.highlighted
            textFormat: Text.StyledText
            font.family: "monospace"
            font.pixelSize: AppTextSizes.small26
            lineHeight: 1.5
            color: AppTheme.titleText
        }
    }
}
