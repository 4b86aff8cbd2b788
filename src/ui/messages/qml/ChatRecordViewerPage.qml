pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Media
import Quorvane.Messages

// Every entry of a merged chat history: the sender and the time above the
// entry, drawn by its kind (text, a labelled line, a picture, a video, a
// file card or a sticker). Pictures and videos open the media viewer over
// all of the record's media, files their detail page, as in the chat.
Rectangle {
    id: page
    objectName: "chatRecordViewerPage"

    property var messages: []
    readonly property var rows: MergedHistoryRules.rows(messages)
    readonly property var media: MergedHistoryRules.mediaItems(messages)

    Component { id: mediaViewer; ImageViewerPage {} }
    Component { id: filePage; FileDetailPage {} }
    function openMedia(index) {
        if (page.media.length === 0)
            return
        DetailPane.pushRoute(page, mediaViewer.createObject(null, { items: page.media, initialIndex: index }))
    }
    function openFile(row) {
        DetailPane.pushRoute(page, filePage.createObject(null, { url: row.url, name: row.name, size: row.size }))
    }

    color: AppTheme.inputFill

    Rectangle {
        id: header
        width: parent.width
        height: 52
        color: AppTheme.onMediaSolid
        Text {
            textFormat: Text.PlainText
            objectName: "chatRecordBack"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "‹"
            font.pixelSize: AppFixedText.glyph26
            color: AppTheme.titleText
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "聊天记录"
            font.pixelSize: AppTextSizes.title34
            font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
    }

    ListView {
        id: list
        objectName: "chatRecordList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 16 }
        clip: true
        spacing: 16
        model: page.rows
        delegate: Column {
            id: entry
            required property var modelData
            required property int index
            objectName: "chatRecordEntry" + index
            width: ListView.view.width
            spacing: 6
            Item {
                width: parent.width
                height: nameText.implicitHeight
                Text {
                    id: nameText
                    objectName: "chatRecordSender"
                    text: entry.modelData.senderName
                    textFormat: Text.PlainText
                    font.pixelSize: AppTextSizes.small26
                    font.weight: Font.DemiBold
                    color: AppTheme.messageAccent
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "chatRecordTime"
                    anchors.right: parent.right
                    text: entry.modelData.time
                    font.pixelSize: AppTextSizes.caption22
                    color: AppTheme.secondaryText
                }
            }
            Text {
                objectName: "chatRecordText"
                visible: entry.modelData.kind === "text" || entry.modelData.kind === "line"
                width: parent.width
                text: entry.modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTextSizes.body30
                color: entry.modelData.kind === "line" ? AppTheme.bodyText : AppTheme.titleText
            }
            Rectangle {
                objectName: "chatRecordMedia"
                readonly property bool shown: entry.modelData.kind === "image" || entry.modelData.kind === "video"
                visible: shown
                width: 180
                height: entry.modelData.kind === "video" ? 120 : 180
                radius: AppRadius.r8
                color: AppTheme.border
                clip: true
                // A video shows its poster only: without one, the grey box
                // and its play mark (its file is not fetched as a picture).
                EncryptedMediaImage {
                    readonly property bool drawn: entry.modelData.kind === "image" ||
                                                  (entry.modelData.kind === "video" && (entry.modelData.thumbnail ?? "") !== "")
                    anchors.fill: parent
                    visible: drawn
                    media: drawn ? (page.media[entry.modelData.mediaIndex] ?? {}) : {}
                    isThumbnail: entry.modelData.kind === "video"
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: entry.modelData.kind === "video"
                    text: "▶"
                    font.pixelSize: AppFixedText.glyph28
                    color: AppTheme.onAccent
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: parent.shown
                    onClicked: page.openMedia(entry.modelData.mediaIndex)
                }
            }
            Rectangle {
                objectName: "chatRecordFile"
                visible: entry.modelData.kind === "file"
                width: Math.min(parent.width, 260)
                height: 56
                radius: AppRadius.r8
                color: AppTheme.card
                Column {
                    x: 12; anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    Text { width: parent.width; text: entry.modelData.name; textFormat: Text.PlainText; maximumLineCount: 2; elide: Text.ElideRight; font.pixelSize: AppTextSizes.body28 }
                    Text { textFormat: Text.PlainText; visible: entry.modelData.sizeText !== ""; text: entry.modelData.sizeText; font.pixelSize: AppTextSizes.caption22; color: AppTheme.secondaryText }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: entry.modelData.kind === "file" && entry.modelData.tappable === true
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: page.openFile(entry.modelData)
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: entry.modelData.kind === "sticker"
                text: entry.modelData.text
                font.pixelSize: AppTextSizes.body30
                color: AppTheme.bodyText
            }
        }
    }
}
