import QtQuick
import Quorvane.Kit

// A file's type as a coloured tile with a short label, by the kind names
// the file rows carry (pdf, archive, audio, photo, video, richText, table,
// slides, app, document); an unknown kind is drawn as a document. Each
// kind keeps its colour in both themes, as the label is white on it.
Rectangle {
    id: root

    property string kind: "document"

    readonly property var known: ({
        "pdf": { label: "PDF" },
        "archive": { label: "压缩" },
        "audio": { label: "音频" },
        "photo": { label: "图片" },
        "video": { label: "视频" },
        "richText": { label: "文档" },
        "table": { label: "表格" },
        "slides": { label: "演示" },
        "app": { label: "应用" },
        "document": { label: "文件" }
    })
    readonly property var look: known[kind] ?? known["document"]
    readonly property string label: look.label

    implicitWidth: 36
    implicitHeight: 36
    radius: AppRadius.r8
    color: AppTheme.fileKindFill(root.kind)

    // The folded corner of a sheet of paper.
    Rectangle {
        anchors { right: parent.right; top: parent.top }
        width: parent.width * 0.28
        height: width
        color: AppTheme.onMediaFillPressed
        radius: 2
    }
    Text {
        objectName: "fileTypeLabel"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: parent.height * 0.14 }
        text: root.label
        textFormat: Text.PlainText
        font: AppTextStyles.fontAtScale(Math.max(8, root.height * 0.27), AppTextStyles.textScale, 700)
        color: AppTheme.onAccent
    }
}
