pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Messages
import Quorvane.ChatPage

// The chat page's header, 56 high. In multi-select: a close control and
// "已选 N 条" / "请选择消息". Otherwise: a back control wherever the page
// was pushed as a route, whatever the width (in the pane only when asked
// for), the title, and under it "连接中..." or "连接已断开" while the
// connection is not up (what the peer does cannot be known then), else
// "输入中" with the typing dots while the peer types, else "在线" for a
// one-to-one peer who is online. Trailing: the phone button of a one-to-one chat (voice or
// video, picked in a sheet) and the details button: the group's info page
// in a group, else the conversation's details page, else the peer's
// profile. A tap on the title of a one-to-one chat opens the profile. The
// pages are those the features registered (FeaturePages "groupInfo" with
// conversation; "conversationDetails" with conversation and wide;
// the profile through ProfilePages); a button without its page is not
// shown. On a wide layout they open in the detail pane, else as routes.
Rectangle {
    id: root
    objectName: "chatPageHeader"

    property ChatPageState pageState
    property ChatMessageController controller
    property bool wide: false
    property bool inDetailPane: false
    property bool showBackInPane: false

    readonly property bool oneToOne: controller !== null && !controller.isGroup && !controller.isOfficialAccount
    readonly property string linkState: controller !== null ? controller.connectionState : "connected"
    readonly property bool linkDown: linkState !== "connected"
    readonly property bool typing: !linkDown && controller !== null && controller.peerTyping
    readonly property bool online: !linkDown && oneToOne && controller.peerOnline
    readonly property bool selecting: pageState !== null && pageState.selectionMode
    readonly property bool isGroup: controller !== null && controller.isGroup
    readonly property string peerUserId: pageState !== null ? pageState.peerUserId : ""
    readonly property string detailsUrl: isGroup ? FeaturePages.urlOf(FeaturePages.GroupInfo)
                                                 : FeaturePages.urlOf(FeaturePages.ConversationDetails)
    readonly property bool canOpenProfile: oneToOne && peerUserId !== "" && ProfilePages.available()

    // Opens a registered page over the chat; false when it could not be made.
    function openPage(url, properties) {
        if (url.toString() === "")
            return false
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return false
        return root.show(component.createObject(null, properties))
    }
    // A page made for this chat, over it.
    function show(made) {
        if (made === null)
            return false
        // What the page changes in the conversation (a group's new name,
        // say) shows here at once.
        if (made.conversationUpdated !== undefined && root.pageState !== null) {
            const state = root.pageState
            made.conversationUpdated.connect(function(conversation) {
                if (state)
                    state.applyConversationUpdate(conversation)
            })
        }
        if (root.wide)
            DetailPane.pushDetailPage(root, made)
        else
            DetailPane.pushRoute(root, made)
        return true
    }
    function openProfile() {
        if (root.canOpenProfile)
            root.openProfileOf(root.peerUserId, "")
    }
    // A person's profile from this chat; fromGroupId names the group the
    // person was reached through.
    function openProfileOf(userId, fromGroupId) {
        return root.show(ProfilePages.make(root, userId, fromGroupId))
    }
    function openDetails() {
        // The controller's map is the live one: the group's settings and
        // members as they have changed since the chat opened.
        const conversation = root.controller !== null ? root.controller.conversation
                           : root.pageState !== null ? root.pageState.conversation : ({})
        // The one-to-one details page tells this page's state when it has
        // cleared the history.
        if (root.detailsUrl !== "")
            root.openPage(root.detailsUrl, root.isGroup ? { conversation: conversation }
                                                        : { conversation: conversation, wide: root.wide,
                                                            historyListener: root.pageState })
        else
            root.openProfile()
    }

    height: 56
    color: AppTheme.card

    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 0.5; color: AppTheme.divider }

    Row {
        id: leading
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 4
        Text {
            textFormat: Text.PlainText
            objectName: "chatSelectionClose"
            visible: root.pageState !== null && root.pageState.selectionMode
            text: "✕"
            font.pixelSize: AppFixedText.glyph18
            color: AppTheme.titleText
            MouseArea { anchors.fill: parent; onClicked: root.pageState.exitSelectionMode() }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "chatBackButton"
            visible: (root.pageState === null || !root.pageState.selectionMode) && (!root.inDetailPane || root.showBackInPane)
            text: "‹"
            font.pixelSize: AppFixedText.glyph28
            color: AppTheme.titleText
            MouseArea { anchors.fill: parent; onClicked: DetailPane.closeDetailPage(root) }
        }
    }

    Column {
        id: titleColumn
        anchors { left: leading.right; leftMargin: 8; right: trailing.left; rightMargin: 16; verticalCenter: parent.verticalCenter }
        TapHandler {
            enabled: !root.selecting
            onTapped: root.openProfile()
        }
        Text {
            objectName: "chatTitle"
            width: parent.width
            text: root.pageState === null ? "" : root.pageState.selectionMode ? root.pageState.selectionTitle : root.pageState.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTextSizes.title34
            font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Row {
            objectName: "chatSubtitle"
            visible: root.pageState !== null && !root.pageState.selectionMode && (root.linkDown || root.typing || root.online)
            spacing: 4
            BusyIndicator {
                visible: root.linkState === "connecting"
                running: visible
                width: 12; height: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                objectName: "chatSubtitleText"
                text: root.linkState === "connecting" ? "连接中..."
                    : root.linkDown ? "连接已断开"
                    : root.typing ? "输入中" : "在线"
                font.pixelSize: AppTextSizes.caption24
                color: root.linkState === "disconnected" ? AppTheme.danger
                     : root.typing || root.linkDown ? AppTheme.secondaryText : AppTheme.success
            }
            TypingDots {
                visible: root.typing
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Row {
        id: trailing
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 16
        visible: !root.selecting

        Text {
            textFormat: Text.PlainText
            objectName: "chatCallButton"
            visible: root.oneToOne && root.pageState !== null && root.pageState.canStartCall
            text: "📞"
            font.pixelSize: AppFixedText.glyph20
            color: AppTheme.titleText
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: {
                    root.pageState.callButtonPressed()
                    callSheet.open()
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "chatDetailsButton"
            visible: root.detailsUrl !== "" || root.canOpenProfile
            text: "👤"
            font.pixelSize: AppFixedText.glyph20
            color: AppTheme.titleText
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: root.openDetails()
            }
        }
    }

    CallTypeSheet {
        id: callSheet
        x: root.width - width - 12
        y: root.height
        onPicked: function(callType) {
            if (root.pageState !== null)
                root.pageState.callPicked(callType)
        }
    }
}
