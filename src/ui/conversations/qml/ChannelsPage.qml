pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Conversations

// "频道": the official accounts the user follows, from the local store,
// newest first; a row opens the channel's chat. The list is read again
// after list answers, conversation updates and sign-ins, and when a chat
// opened from here as a route closes.
Rectangle {
    id: page
    objectName: "channelsPage"
    color: AppTheme.pageBackground

    // A chat of this page is on the navigator above it (not in the pane).
    property bool chatRouteOpen: false

    ChannelsPageState {
        id: pageState
        Component.onCompleted: start()
    }

    StackView.onActivated: {
        if (page.chatRouteOpen) {
            page.chatRouteOpen = false
            pageState.chatRouteClosed()
        }
    }

    function openChannel(channel) {
        const inPane = DetailPane.maybeOf(page) !== null
        const chat = ChatPages.page(pageState.openChannel(channel), inPane)
        if (chat === null)
            return
        page.chatRouteOpen = !inPane
        DetailPane.pushDetailPage(page, chat)
    }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        AppIcon {
            objectName: "channelsBack"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            name: "back"; size: 22; color: AppTheme.titleText
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: parent.left; leftMargin: 44; verticalCenter: parent.verticalCenter }
            text: "频道"; font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 600); color: AppTheme.titleText
        }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        radius: AppRadius.r16
        color: AppTheme.card

        BusyIndicator {
            objectName: "channelsLoading"
            anchors.centerIn: parent
            visible: pageState.loading
            running: visible
        }

        Column {
            objectName: "channelsEmpty"
            anchors.centerIn: parent
            visible: !pageState.loading && pageState.channels.length === 0
            spacing: 8
            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "🔈"; font.pixelSize: AppFixedText.glyph40; color: AppTheme.placeholderText }
            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "暂无关注的频道"; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.body30 }
        }

        ListView {
            id: list
            objectName: "channelsList"
            anchors { fill: parent; topMargin: 8 }
            visible: !pageState.loading && count > 0
            clip: true
            model: pageState.channels
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property string badge: pageState.badgeText(Number(modelData.unreadCount) || 0)
                objectName: "channelRow_" + (modelData.id || "")
                width: ListView.view ? ListView.view.width : 0
                height: 68
                Rectangle { anchors.fill: parent; color: tap.pressed ? AppTheme.secondaryFill : "transparent" }

                Item {
                    id: avatar
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    width: 46; height: 46
                    // The picture when there is one that loads, else the
                    // speaker tile.
                    Rectangle {
                        anchors.fill: parent
                        radius: AppRadius.r10
                        color: AppTheme.success
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "🔈"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph22 }
                    }
                    NetworkAvatarImage {
                        anchors.fill: parent
                        radius: AppRadius.r10
                        url: row.modelData.peerUserAvatar || ""
                    }
                    Rectangle {
                        objectName: "channelVerified"
                        anchors { right: parent.right; bottom: parent.bottom; rightMargin: -3; bottomMargin: -3 }
                        width: 16; height: 16; radius: width / 2
                        color: AppTheme.accent; border.color: AppTheme.card; border.width: 2
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "✓"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.mark9; font.bold: true }
                    }
                    Rectangle {
                        objectName: "channelBadge"
                        visible: row.badge.length > 0
                        anchors { right: parent.right; top: parent.top; rightMargin: -6; topMargin: -6 }
                        height: 18; width: Math.max(18, badgeText.implicitWidth + 8); radius: height / 2
                        color: AppTheme.danger
                        Text {
                            textFormat: Text.PlainText
                            id: badgeText
                            objectName: "channelBadgeText"
                            anchors.centerIn: parent
                            text: row.badge; color: AppTheme.onAccent; font.pixelSize: AppTextSizes.caption22; font.bold: true
                        }
                    }
                }
                Column {
                    anchors { left: avatar.right; leftMargin: 12; right: chevron.left; rightMargin: 8
                              verticalCenter: parent.verticalCenter }
                    spacing: 3
                    Text {
                        objectName: "channelName"
                        width: parent.width
                        text: pageState.nameOf(row.modelData)
                        textFormat: Text.PlainText; elide: Text.ElideRight
                        font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText
                    }
                    Text { textFormat: Text.PlainText; text: "频道"; font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText }
                }
                AppIcon {
                    id: chevron
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    name: "chevron"; size: 16; color: AppTheme.placeholderText
                }
                Rectangle {
                    visible: !!row.ListView.view && row.index < row.ListView.view.count - 1
                    anchors { left: parent.left; leftMargin: 74; right: parent.right; bottom: parent.bottom }
                    height: 1; color: AppTheme.divider
                }
                TapHandler {
                    id: tap
                    onTapped: page.openChannel(row.modelData)
                }
            }
        }
    }
}
