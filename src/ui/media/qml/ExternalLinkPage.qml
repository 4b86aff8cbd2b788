import QtQuick
import Quorvane.Media
import Quorvane.Kit

// Web links open in the system browser; this page only says so for its
// first frame and then closes.
Rectangle {
    id: page

    property string title: ""
    property string url: ""
    readonly property alias linkState: linkState

    color: AppTheme.card

    // Asks the page's navigator to close the page (the shell's closing by default).
    signal closeRequested()
    onCloseRequested: DetailPane.closeDetailPage(page)

    ExternalLinkPageState {
        id: linkState
        url: page.url
    }

    Component.onCompleted: linkState.start()
    Component.onDestruction: linkState.pageClosed()

    Connections {
        target: page.Window.window
        enabled: linkState.awaitingFirstFrame
        function onFrameSwapped() {
            if (linkState.firstFrameEnded())
                page.closeRequested()
        }
    }

    Item {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56

        Text {
            id: backButton
            objectName: "externalLinkBack"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2039"
            textFormat: Text.PlainText
            font.pixelSize: AppFixedText.glyph28
            color: AppTheme.titleText
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: {
                    linkState.pageClosed()
                    DetailPane.closeDetailPage(page)
                }
            }
        }
        Text {
            objectName: "externalLinkTitle"
            anchors.left: backButton.right
            anchors.right: refreshButton.left
            anchors.margins: 12
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: AppTextSizes.body32
            font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Text {
            id: refreshButton
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "\u21BB"
            textFormat: Text.PlainText
            font.pixelSize: AppFixedText.glyph22
            color: AppTheme.bodyText
            // The page shows nothing to refresh.
            MouseArea { anchors.fill: parent; anchors.margins: -8 }
        }
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: topBar.height / 2
        spacing: 16
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\uD83C\uDF10"
            textFormat: Text.PlainText
            font.pixelSize: AppFixedText.glyph64
            color: AppTheme.secondaryText
        }
        Text {
            objectName: "externalLinkNotice"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "正在跳转外部浏览器..."
            textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.body30
            color: AppTheme.bodyText
        }
    }
}
