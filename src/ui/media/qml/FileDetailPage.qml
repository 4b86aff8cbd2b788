import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Media
import Quorvane.Kit

// "文件详情": the file's tile, name and size, and the one action its state
// allows: download (with progress and cancel), then preview or open. A
// file whose address is no web address of a sender shows no action.
Rectangle {
    id: page
    objectName: "fileDetailPage"

    property string url
    property string name
    property real size: 0
    property string messageKey
    readonly property alias fileState: fileState

    color: AppTheme.pageBackground

    FileDetailPageState {
        id: fileState
        url: page.url
        name: page.name
        size: page.size
        messageKey: page.messageKey
    }
    Component.onCompleted: fileState.checkDownloaded()
    Component { id: pdfPage; PdfPreviewPage {} }
    function previewPdf() {
        if (fileState.localPath !== "")
            DetailPane.pushDetailPage(page, pdfPage.createObject(null, { path: fileState.localPath, name: page.name }))
    }
    Component.onDestruction: fileState.closed()
    Keys.onEscapePressed: DetailPane.closeDetailPage(page)

    Item {
        id: header
        width: parent.width
        height: 56
        Text {
            textFormat: Text.PlainText
            objectName: "fileDetailBack"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: "\u2039"
            font.pixelSize: AppFixedText.glyph28
            color: AppTheme.titleText
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "文件详情"
            font.pixelSize: AppTextSizes.title34
            font.weight: Font.Medium
            color: AppTheme.titleText
        }
    }

    Rectangle {
        anchors { top: header.bottom; left: parent.left; right: parent.right; margins: 16 }
        height: card.implicitHeight + 48
        radius: AppRadius.r16
        color: AppTheme.card

        Column {
            id: card
            x: 24; y: 24
            width: parent.width - 48
            spacing: 0

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72; height: 72; radius: AppRadius.r16
                color: AppTheme.accentTint
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "📄"; font.pixelSize: AppFixedText.glyph36; color: AppTheme.accent }
                Rectangle {
                    objectName: "fileExtensionBadge"
                    visible: fileState.extensionLabel !== ""
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 8 }
                    width: badgeText.implicitWidth + 12; height: badgeText.implicitHeight + 4; radius: AppRadius.r4
                    color: AppTheme.accent
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: fileState.extensionLabel
                        textFormat: Text.PlainText
                        font.pixelSize: AppFixedText.mark8; font.weight: Font.Bold
                        color: AppTheme.onAccent
                    }
                }
            }
            Item { width: 1; height: 20 }
            Text {
                objectName: "fileDetailName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: fileState.name
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: AppTextSizes.body32
                color: AppTheme.titleText
            }
            Item { width: 1; height: 8 }
            Text {
                textFormat: Text.PlainText
                objectName: "fileDetailSize"
                anchors.horizontalCenter: parent.horizontalCenter
                text: fileState.sizeText
                color: AppTheme.secondaryText
            }
            Item { width: 1; height: 32 }

            Text {
                textFormat: Text.PlainText
                objectName: "fileUnavailable"
                visible: !fileState.available
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "无法打开此文件"
                color: AppTheme.secondaryText
            }
            AppButton {
                objectName: "fileDownloadButton"
                kind: "primary"
                visible: fileState.available && fileState.localPath === "" && !fileState.downloading
                width: parent.width; height: 44
                text: "下载文件"
                onClicked: fileState.download()
            }
            Column {
                visible: fileState.downloading
                width: parent.width
                spacing: 8
                ProgressBar { objectName: "fileDownloadProgress"; width: parent.width; value: fileState.progress }
                Text { textFormat: Text.PlainText; objectName: "fileDownloadPercent"; anchors.horizontalCenter: parent.horizontalCenter; text: fileState.progressText; color: AppTheme.secondaryText }
                AppButton {
                    objectName: "fileCancelButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "取消下载"
                    onClicked: fileState.cancelDownload()
                }
            }
            Column {
                visible: fileState.available && fileState.localPath !== ""
                width: parent.width
                spacing: 12
                AppButton {
                    objectName: "filePreviewPdfButton"
                    visible: fileState.isPdf
                    width: parent.width; height: 44
                    text: "预览 PDF"
                    onClicked: page.previewPdf()
                }
                AppButton {
                    objectName: "fileOpenButton"
                    width: parent.width; height: 44
                    // Programs and scripts from a message are never started: their folder opens.
                    text: fileState.opensFolder ? "在文件夹中显示" : "用其他应用打开"
                    onClicked: fileState.openExternally()
                }
            }
        }
    }
}
