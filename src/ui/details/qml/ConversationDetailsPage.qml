import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Details

// "会话详情" of a one-to-one or official-account chat: the peer's header
// (to the profile), the remark, the search and the gallery, mute and pin,
// and clearing the history. The chat header makes it with conversation and
// wide; historyListener is the chat page's state, told when the history
// was cleared. What the page changes in the conversation (the remark) goes
// out through conversationUpdated.
Rectangle {
    id: page
    objectName: "conversationDetailsPage"

    property var conversation: ({})
    property bool wide: false
    readonly property bool inDetailPane: page.wide
    property QtObject historyListener: null
    readonly property alias pageState: pageState
    signal conversationUpdated(var conversation)

    color: AppTheme.pageBackground

    ConversationDetailsState {
        id: pageState
        historyListener: page.historyListener
        onConversationUpdated: function(conversation) { page.conversationUpdated(conversation) }
    }
    Component.onCompleted: {
        pageState.conversation = page.conversation
        pageState.start()
    }

    // A page the details open (the gallery, the search), made from its
    // registered file, over this one: in the pane when the chat is there.
    function openSubPage(name, extra) {
        if (pageState.conversationId === "")
            return
        const url = FeaturePages.urlOf(name)
        if (String(url).length === 0)
            return
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return
        const props = Object.assign({ conversationId: pageState.conversationId,
                                      conversation: pageState.conversation,
                                      inDetailPane: page.inDetailPane }, extra || {})
        const made = component.createObject(null, props)
        if (made === null)
            return
        if (page.inDetailPane)
            DetailPane.pushDetailPage(page, made)
        else
            DetailPane.pushRoute(page, made)
    }
    function openPeerProfile() {
        ProfilePages.open(page, pageState.peerId, "")
    }

    component DetailsCard: Rectangle {
        width: parent ? parent.width : 0
        radius: AppRadius.r18
        color: AppTheme.card
        border.color: AppTheme.hairline
        border.width: 1
    }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: AppTheme.card
        Text {
            textFormat: Text.PlainText
            id: back
            objectName: "detailsBackButton"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: "‹"
            font.pixelSize: AppFixedText.glyph26
            color: AppTheme.titleText
            TapHandler { onTapped: DetailPane.closeDetailPage(page) }
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "会话详情"
            font.pixelSize: AppTextSizes.title34
            font.weight: Font.DemiBold
            color: AppTheme.titleText
        }
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: AppTheme.divider }
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        contentHeight: cards.height + 24
        clip: true

        Column {
            id: cards
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 12

            DetailsCard {
                objectName: "detailsPeerCard"
                visible: pageState.peerId !== ""
                height: 80
                AvatarView {
                    id: avatar
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    size: 48
                    name: pageState.headerName
                    avatarUrl: pageState.avatarUrl
                }
                Text {
                    objectName: "detailsPeerName"
                    anchors { left: avatar.right; leftMargin: 12; right: peerChevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: pageState.headerName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.body32
                    font.weight: Font.Medium
                    color: AppTheme.titleText
                }
                Text {
                    textFormat: Text.PlainText
                    id: peerChevron
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    text: "›"
                    font.pixelSize: AppFixedText.glyph18
                    color: AppTheme.secondaryText
                }
                TapHandler { onTapped: page.openPeerProfile() }
            }

            DetailsCard {
                height: firstRows.height
                Column {
                    id: firstRows
                    width: parent.width
                    DetailsSettingsRow {
                        objectName: "detailsRemarkRow"
                        label: "备注"
                        value: pageState.remarkLabel
                        onTapped: remarkDialog.openWith(pageState.remark)
                    }
                    DetailsSettingsRow {
                        objectName: "detailsSearchRow"
                        label: "查找聊天记录"
                        onTapped: page.openSubPage(FeaturePages.ConversationMessageSearch)
                    }
                    DetailsSettingsRow {
                        objectName: "detailsGalleryRow"
                        label: "图片与视频"
                        divider: false
                        onTapped: page.openSubPage(FeaturePages.ConversationMediaGallery, { title: "图片与视频" })
                    }
                }
            }

            DetailsCard {
                height: switches.height
                Column {
                    id: switches
                    width: parent.width
                    DetailsSettingsRow {
                        label: "消息免打扰"
                        chevron: false
                        DetailsSwitch {
                            objectName: "detailsMuteSwitch"
                            checked: pageState.muted
                            onToggled: pageState.toggleMuted(checked)
                        }
                    }
                    DetailsSettingsRow {
                        label: "置顶聊天"
                        chevron: false
                        divider: false
                        DetailsSwitch {
                            objectName: "detailsPinSwitch"
                            checked: pageState.pinned
                            onToggled: pageState.togglePinned(checked)
                        }
                    }
                }
            }

            DetailsCard {
                height: 54
                Text {
                    textFormat: Text.PlainText
                    objectName: "detailsClearHistory"
                    anchors.centerIn: parent
                    text: "清空聊天记录"
                    font.pixelSize: AppTextSizes.body30
                    font.weight: Font.Medium
                    color: AppTheme.danger
                    opacity: pageState.clearing ? 0.5 : 1
                }
                TapHandler {
                    onTapped: if (pageState.conversationId !== "" && !pageState.clearing) clearDialog.open()
                }
            }
        }
    }

    component DetailsSwitch: Switch {
        id: control
        padding: 0
        implicitWidth: 44
        implicitHeight: 26
        indicator: Rectangle {
            implicitWidth: 44
            implicitHeight: 26
            radius: AppRadius.r13
            color: control.checked ? AppTheme.accent : AppTheme.border
            Rectangle {
                x: control.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                radius: width / 2
                color: AppTheme.card
            }
        }
        contentItem: Item {}
    }

    RemarkDialog {
        id: remarkDialog
        onRemarkConfirmed: function(text) { pageState.saveRemark(text) }
    }

    AppDialog {
        id: clearDialog
        objectName: "clearHistoryDialog"
        title: "清空聊天记录"
        modal: true
        closePolicy: Popup.NoAutoClose
        anchors.centerIn: parent
        width: 320
        contentItem: Text {
            textFormat: Text.PlainText
            text: "清空后将无法恢复，确定清空吗？"
            wrapMode: Text.Wrap
            font.pixelSize: AppTextSizes.body30
            color: AppTheme.titleText
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            rightPadding: 12
            bottomPadding: 8
            spacing: 8
            AppButton {
                objectName: "clearHistoryConfirm"
                kind: "destructive"
                text: "清空"
                flat: true
                onClicked: {
                    clearDialog.close()
                    pageState.clearHistory()
                }
            }
            AppButton {
                objectName: "clearHistoryCancel"
                text: "取消"
                flat: true
                onClicked: clearDialog.close()
            }
        }
    }
}
