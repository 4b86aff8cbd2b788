import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// The content of a file message: icon (or the upload ring), name, size or
// upload percentage, and the upload bar. A tap asks for the file's page,
// except while the file is still uploading.
Rectangle {
    id: root
    objectName: "fileMessageCard"

    property var message: ({})
    property bool isMe: false
    property string url
    property string name
    property real size: 0

    // The page opens the file detail page as a route.
    signal openRequested(string url, string name, real size)

    readonly property var card: ChatViewRules.fileCard(message, size)
    readonly property color titleColor: isMe ? AppTheme.onAccent : AppTheme.titleText
    readonly property color subtitleColor: isMe ? AppTheme.onMediaSecondaryText : AppTheme.secondaryText
    readonly property color barColor: isMe ? AppTheme.onAccent : AppTheme.accent
    readonly property color trackColor: isMe ? AppTheme.onMediaBorder : AppTheme.shadow

    width: 240
    height: column.implicitHeight + 24
    radius: AppRadius.r12
    color: isMe ? AppTheme.accent : AppTheme.card
    border.color: AppTheme.hairline

    Column {
        id: column
        x: 12; y: 12
        width: parent.width - 24
        spacing: 8

        Row {
            spacing: 12
            width: parent.width

            Item {
                width: 48; height: 48
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    objectName: "fileIconBox"
                    visible: !root.card.hasProgress
                    anchors.fill: parent
                    radius: AppRadius.r10
                    color: root.isMe ? AppTheme.onMediaFillPressed : AppTheme.accentTint
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "📄"
                        font.pixelSize: AppFixedText.glyph24
                        color: root.isMe ? AppTheme.onAccent : AppTheme.accent
                    }
                }
                Canvas {
                    id: ring
                    objectName: "fileUploadRing"
                    visible: root.card.hasProgress
                    anchors.centerIn: parent
                    width: 40; height: 40
                    property real value: root.card.progress
                    onValueChanged: requestPaint()
                    onPaint: {
                        const c = getContext("2d")
                        c.reset()
                        c.lineWidth = 3
                        c.strokeStyle = root.trackColor
                        c.beginPath(); c.arc(20, 20, 17, 0, 2 * Math.PI); c.stroke()
                        c.strokeStyle = root.barColor
                        c.beginPath(); c.arc(20, 20, 17, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * Math.min(1, value)); c.stroke()
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "📄"
                        font.pixelSize: AppFixedText.glyph14
                    }
                }
            }

            Column {
                width: parent.width - 48 - 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    objectName: "fileName"
                    width: parent.width
                    text: root.name
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.body28
                    font.weight: Font.Medium
                    color: root.titleColor
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "fileSubtitle"
                    text: root.card.subtitle
                    font.pixelSize: AppTextSizes.caption24
                    color: root.subtitleColor
                }
            }
        }

        Rectangle {
            objectName: "fileUploadBar"
            visible: root.card.hasProgress
            width: parent.width
            height: 3
            radius: height / 2
            color: root.trackColor
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, root.card.progress))
                height: parent.height
                radius: AppRadius.bar
                color: root.barColor
            }
        }
    }

    MouseArea {
        objectName: "fileCardTapArea"
        anchors.fill: parent
        enabled: root.card.tappable
        onClicked: root.openRequested(root.url, root.name, root.size)
    }
}
