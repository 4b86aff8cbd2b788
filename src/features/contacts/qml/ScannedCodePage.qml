pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Contacts

// What a recognised QR code opens, given its text as code: the invited
// user's page, a group's landing page, a web address's link page, or the
// text itself ("扫码结果", selectable, with "关闭").
Rectangle {
    id: page
    objectName: "scannedCodePage"
    property string code
    readonly property alias scanState: scanState
    // The user the code named, as the server described them (read by its keys).
    readonly property var scannedUser: scanState.user
    color: AppTheme.pageBackground

    ScannedCodeState {
        id: scanState
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : AppToast.Info)
        }
    }
    Component.onCompleted: scanState.start(page.code)

    BusyIndicator {
        anchors.centerIn: parent
        visible: scanState.loading
        running: visible
    }
    // The user's page while the code names a user the server knows (a
    // Repeater of one, since a bound file's Loader cannot make it).
    Repeater {
        model: scanState.kind === "user" && page.scannedUser.id !== undefined ? 1 : 0
        delegate: UserInfoPage {
            anchors.fill: parent
            user: scanState.user
        }
    }
    Loader {
        readonly property url landing: FeaturePages.urlOf(FeaturePages.GroupInviteLanding)
        anchors.fill: parent
        active: scanState.kind === "group" && String(landing).length > 0
        Component.onCompleted: if (active) setSource(landing, { code: scanState.value })
        onActiveChanged: if (active) setSource(landing, { code: scanState.value })
    }
    Loader {
        readonly property url linkPage: FeaturePages.urlOf(FeaturePages.ExternalLink)
        anchors.fill: parent
        active: scanState.kind === "web" && String(linkPage).length > 0
        onActiveChanged: if (active) setSource(linkPage, { title: scanState.title, url: scanState.value })
    }

    Column {
        objectName: "scanResult"
        visible: scanState.kind === "text" || (scanState.kind === "user" && !scanState.loading && page.scannedUser.id === undefined)
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 16
        Text { textFormat: Text.PlainText; text: "扫码结果"; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText }
        TextEdit {
            objectName: "scanResultText"
            width: parent.width
            text: scanState.value
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: AppTextSizes.body30
            color: AppTheme.titleText
        }
        AppButton { objectName: "scanResultClose"; text: "关闭"; onClicked: DetailPane.closeDetailPage(page) }
    }
}
