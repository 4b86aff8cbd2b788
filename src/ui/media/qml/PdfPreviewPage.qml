import QtQuick
import QtQuick.Pdf
import Quorvane.Kit

// A downloaded PDF, page after page: a back button, the file's name on
// one line, and the document filling the rest of the page.
Rectangle {
    id: page
    objectName: "pdfPreviewPage"

    // The local copy to show, and the name to show it under.
    property string path
    property string name
    readonly property int pageCount: document.status === PdfDocument.Ready ? document.pageCount : 0
    readonly property bool failed: document.status === PdfDocument.Error

    color: AppTheme.pageBackground
    focus: true
    Keys.onEscapePressed: DetailPane.closeDetailPage(page)

    // Each part of the path encoded on its own, so that a name holding "#"
    // or "?" still names the file.
    function fileUrl(path) {
        return path === "" ? "" : "file://" + path.split("/").map(encodeURIComponent).join("/")
    }

    PdfDocument {
        id: document
        source: page.fileUrl(page.path)
    }

    Item {
        id: header
        width: parent.width
        height: 56
        Text {
            objectName: "pdfPreviewBack"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: "\u2039"
            textFormat: Text.PlainText
            font.pixelSize: AppFixedText.glyph28
            color: AppTheme.titleText
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            objectName: "pdfPreviewName"
            anchors { left: parent.left; right: parent.right; leftMargin: 48; rightMargin: 48; verticalCenter: parent.verticalCenter }
            horizontalAlignment: Text.AlignHCenter
            text: page.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTextSizes.title34
            font.weight: Font.Medium
            color: AppTheme.titleText
        }
    }
    PdfMultiPageView {
        objectName: "pdfPreviewView"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        document: document
    }
}
