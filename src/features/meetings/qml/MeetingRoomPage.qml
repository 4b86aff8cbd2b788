pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.ChatPage
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Media
import Quorvane.Meetings

// The full-window page of the current meeting: top bar, stage, toolbar,
// the "更多" sheet, sharing into a chat, end and leave. It holds no
// meeting state of its own; the session behind it survives minimising.
Rectangle {
    id: page
    objectName: "meetingRoomPage"
    readonly property MeetingMediaRoom room: MeetingPages.room
    readonly property MeetingState meetingState: MeetingPages.meetingState
    color: AppTheme.stageBackground
    focus: true
    // Escape closes the top layer (a sheet, the chat, beauty, link-mic or
    // participants panel, the reactions) and leaves the room as it was;
    // only with none open does it shrink the room.
    Keys.onEscapePressed: function(event) {
        event.accepted = true
        if (event.isAutoRepeat)
            return
        const layer = page.topLayer(page)
        if (layer !== null)
            layer.close()
        else if (page.emojiPanelVisible)
            page.emojiPanelVisible = false
        else
            pageState.minimize()
    }
    // The open layer drawn over the others: the last one shown in the
    // order of the items, which is the order they are painted in.
    function topLayer(item) {
        let found = null
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.dismissOnClick !== undefined && child.barrierLabel !== undefined)
                found = child
            const inner = page.topLayer(child)
            if (inner !== null)
                found = inner
        }
        return found
    }
    property bool emojiPanelVisible: false
    Component.onCompleted: if (pageState.hasMeeting) MeetingInteractions.startRoom(pageState.meetingId)

    MeetingRoomPageState {
        id: pageState
        Component.onCompleted: start()
        onHostActionsRequested: hostSheet.open()
        onScreenSourcesReady: function(choices) {
            const actions = []
            for (let i = 0; i < choices.length; ++i)
                actions.push({ label: choices[i].label, name: "meetingShareSource_" + i })
            sourceSheet.actions = actions
            sourceSheet.open()
        }
    }

    // Host mute and link-mic: the toasts, the microphone they leave, the resets.
    MeetingRoomControls {
        id: roomControls
        pageState: pageState
        Component.onCompleted: start()
    }

    Item {
        id: content
        anchors.fill: parent
        visible: pageState.hasMeeting

        Item {
            id: stageArea
            anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 8 + 56; bottom: toolbar.top; bottomMargin: 8 }
            MeetingVideoStage {
                anchors.fill: parent
                visible: !pageState.isAudience
                topInset: raiseHand.visible ? raiseHand.counterBottom : 0
                isLive: pageState.isLive
                isCreator: pageState.isCreator
            }
            Rectangle {
                objectName: "meetingAudienceStage"
                anchors { fill: parent; margins: 12 }
                visible: pageState.isAudience
                radius: AppRadius.r16
                color: AppTheme.stageSurface
                Column {
                    anchors.centerIn: parent
                    visible: page.room.remoteShareUserId === ""
                    spacing: 10
                    Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "📹"; font.pixelSize: AppFixedText.glyph30 }
                    Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "等待主播开始..."; color: AppTheme.onMediaSecondaryText }
                    Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "👁 " + page.room.memberCount + " 人在线"; color: AppTheme.onMediaSecondaryText; font.pixelSize: AppTextSizes.caption24 }
                }
                // Repeaters of one stand in for Loaders on this page: a bound
                // file's Loader cannot make its components.
                Repeater {
                    model: pageState.isAudience && page.room.remoteShareUserId !== "" ? 1 : 0
                    delegate: RtcVideoView {
                        objectName: "meetingAudienceScreenView"
                        anchors.fill: parent
                        fit: true
                        Component.onCompleted: page.room.startScreenShareView(viewId, page.room.remoteShareUserId)
                    }
                }
                Text {
                    x: 8; y: 8
                    visible: page.room.remoteShareUserId !== ""
                    text: "🖥 " + page.room.remoteShareLabel
                    textFormat: Text.PlainText
                    color: AppTheme.onMediaText
                    font.pixelSize: AppTextSizes.caption22
                }
            }
            // The next features' places on the stage, hidden until they come.
            NetworkQualityBanner {
                anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 12; rightMargin: 12; topMargin: 8 }
                quality: page.room.localNetworkQuality
            }
            RaiseHandControl {
                id: raiseHand
                anchors.fill: parent
                visible: !pageState.isAudience
                isCreator: pageState.isCreator
                meetingId: pageState.meetingId
            }
            ReactionOverlay { anchors.fill: parent }
        }
        EmojiReactionPicker {
            anchors { horizontalCenter: parent.horizontalCenter; bottom: toolbar.top; bottomMargin: 8 }
            meetingId: pageState.meetingId
            shown: page.emojiPanelVisible
            onCloseRequested: page.emojiPanelVisible = !page.emojiPanelVisible
        }

        Rectangle {
            id: topBar
            objectName: "meetingTopBar"
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 12; rightMargin: 12; topMargin: 8 }
            height: 52
            radius: AppRadius.r14
            color: AppTheme.onMediaFill
            Rectangle {
                id: minimizeButton
                objectName: "meetingMinimizeButton"
                x: 10; anchors.verticalCenter: parent.verticalCenter
                width: 32; height: 32; radius: width / 2
                color: AppTheme.onMediaFillRaised
                AppIcon { anchors.centerIn: parent; name: "minimize"; size: 16; color: AppTheme.onMediaText }
                MouseArea { anchors.fill: parent; onClicked: pageState.minimize() }
            }
            Column {
                anchors { left: minimizeButton.right; leftMargin: 10; right: rightItems.left; rightMargin: 10; verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "meetingTitle"
                    width: parent.width
                    text: pageState.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.body30; font.weight: Font.DemiBold
                    color: AppTheme.onMediaText
                }
                Text {
                    objectName: "meetingSubtitle"
                    width: parent.width
                    text: (pageState.isLive ? "👁 " : pageState.code + " · 👤 ") + pageState.countText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTextSizes.caption22
                    color: AppTheme.onMediaSecondaryText
                }
            }
            Row {
                id: rightItems
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                spacing: 8
                MeetingLockChip {
                    visible: pageState.isCreator
                    meetingId: pageState.meetingId
                    controller: pageState.lock
                    onConfirmationRequested: lockDialog.open()
                }
                NetworkQualityIndicator { quality: page.room.localNetworkQuality }
                Rectangle {
                    width: durationText.implicitWidth + 16; height: 24; radius: height / 2
                    color: AppTheme.onMediaFillRaised
                    Text {
                        textFormat: Text.PlainText
                        id: durationText
                        objectName: "meetingDuration"
                        anchors.centerIn: parent
                        text: pageState.durationText
                        font.pixelSize: AppTextSizes.caption24
                        color: AppTheme.onMediaText
                    }
                }
            }
        }

        Row {
            id: toolbar
            objectName: "meetingToolbar"
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 8 }
            spacing: 16
            MeetingToolbarButton {
                objectName: "meetingMicButton"
                visible: !pageState.isAudience
                label: "麦克风"; glyph: active ? "🎙" : "🔇"
                active: pageState.pageMicOn && !roomControls.mute.myAudioMuted
                onTapped: pageState.toggleMic()
            }
            MeetingToolbarButton {
                objectName: "meetingCameraButton"
                visible: !pageState.isAudience
                label: "摄像头"; glyph: "📷"
                active: pageState.pageCameraOn
                onTapped: pageState.toggleCamera()
            }
            MeetingToolbarButton {
                objectName: "meetingScreenShareButton"
                visible: !pageState.isAudience
                label: "共享"; glyph: "🖥"
                active: page.room.isScreenSharing
                onTapped: pageState.toggleScreenShare()
            }
            MeetingToolbarButton {
                objectName: "meetingMoreButton"
                visible: !pageState.isAudience
                label: "更多"; glyph: "⋯"
                onTapped: moreSheet.open()
            }
            // The audience's chat and reactions come with their features.
            MeetingToolbarButton {
                objectName: "meetingLinkMicButton"
                visible: pageState.isAudience
                label: "连麦"; glyph: "🎙"
                onTapped: page.openLinkMicPanel()
            }
            MeetingToolbarButton {
                objectName: "meetingAudienceChatButton"
                visible: pageState.isAudience
                label: "聊天"; glyph: "💬"
                onTapped: page.openChat()
            }
            MeetingToolbarButton {
                objectName: "meetingAudienceEmojiButton"
                visible: pageState.isAudience
                label: "表情"; glyph: "😊"
                onTapped: page.emojiPanelVisible = !page.emojiPanelVisible
            }
            MeetingToolbarButton {
                objectName: "meetingEndButton"
                label: pageState.isAudience ? "离开" : "结束"; glyph: "📞"
                fixedColor: AppTheme.danger
                onTapped: pageState.leaveOrEnd()
            }
        }
    }

    MeetingModalLayer {
        id: moreSheet
        objectName: "meetingMoreSheet"
        dismissOnClick: true
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: moreFlow.implicitHeight + 48
            radius: AppRadius.r16
            color: AppTheme.stagePanel
            MouseArea { anchors.fill: parent }
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; y: 8; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.onMediaFillPressed }
            Flow {
                id: moreFlow
                x: 16; y: 28
                width: parent.width - 32
                spacing: 12
                Repeater {
                    model: [
                        { name: "meetingMoreFlip", label: "翻转", glyph: "🔄" },
                        { name: "meetingMoreBeauty", label: "美颜", glyph: "✨" },
                        { name: "meetingMoreShare", label: "分享", glyph: "↗" },
                        { name: "meetingMoreDevices", label: "设备", glyph: "⚙" }
                    ]
                    delegate: Item {
                        id: entry
                        required property var modelData
                        objectName: modelData.name
                        width: 64; height: 48 + 6 + 16
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 48; height: 48; radius: width / 2
                            color: AppTheme.onMediaFill
                            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: entry.modelData.glyph; font.pixelSize: AppTextSizes.title40; color: AppTheme.onMediaSecondaryText }
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
                            text: entry.modelData.label; font.pixelSize: AppTextSizes.caption22; color: AppTheme.onMediaSecondaryText
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                moreSheet.close()
                                switch (entry.modelData.name) {
                                case "meetingMoreFlip": page.room.switchCamera(); break
                                case "meetingMoreBeauty": beautyLayer.open(); break
                                case "meetingMoreShare": page.shareMeeting(); break
                                case "meetingMoreDevices": MeetingPages.showDevicePicker(page); break
                                }
                            }
                        }
                    }
                }
                // Chat, reactions, participants and link-mic join here with their features.
                MeetingMoreSheetItem {
                    objectName: "meetingMoreChat"
                    label: "聊天"; glyph: "💬"
                    onTapped: { moreSheet.close(); page.openChat() }
                }
                MeetingMoreSheetItem {
                    objectName: "meetingMoreReactions"
                    label: "表情"; glyph: "😊"
                    onTapped: { moreSheet.close(); page.emojiPanelVisible = !page.emojiPanelVisible }
                }
                MeetingMoreSheetItem {
                    objectName: "meetingMoreParticipants"
                    label: "参与者"; glyph: "👥"
                    onTapped: { moreSheet.close(); participantsLayer.open() }
                }
                Item {
                    objectName: "meetingMoreLinkMic"
                    visible: pageState.isLive
                    width: 64; height: 48 + 6 + 16
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 48; height: 48; radius: width / 2
                        color: AppTheme.onMediaFill
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "🎙"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.onMediaSecondaryText }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
                        text: "连麦"; font.pixelSize: AppTextSizes.caption22; color: AppTheme.onMediaSecondaryText
                    }
                    MouseArea { anchors.fill: parent; onClicked: { moreSheet.close(); page.openLinkMicPanel() } }
                }
            }
        }
    }

    MeetingModalLayer {
        id: beautyLayer
        objectName: "meetingBeautyLayer"
        dismissOnClick: true
        Repeater {
            model: beautyLayer.visible ? 1 : 0
            delegate: BeautyPanel {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                MouseArea { anchors.fill: parent; z: -1 }
            }
        }
    }

    LinkMicPopup { id: linkMicPopup }

    function openLinkMicPanel() {
        if (roomControls.mayOpenLinkMic())
            linkMicPopup.open()
    }

    // The chat sheet: while it is open no message counts as unread.
    MeetingModalLayer {
        id: chatLayer
        objectName: "meetingChatLayer"
        dismissOnClick: true
        onVisibleChanged: MeetingInteractions.chat.setPanelOpen(visible)
        Repeater {
            model: chatLayer.visible ? 1 : 0
            delegate: MeetingChatSheet {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                meetingId: pageState.meetingId
                // Made by the sheet's own Loader, so not one of this file's
                // components (those are bound to it).
                chatPanel: Qt.createComponent("MeetingChatPanel.qml")
            }
        }
    }

    // The participants: a strip from the right on a wide window, a sheet
    // from the bottom on a narrow one.
    MeetingModalLayer {
        id: participantsLayer
        objectName: "meetingParticipantsLayer"
        dismissOnClick: true
        color: participantsLayer.wide ? AppTheme.scrim : AppTheme.scrim
        barrierLabel: participantsLayer.wide ? "关闭参与者面板" : ""
        readonly property bool wide: LayoutModes.isWide(page.width)
        // The strip leaves the toolbar free: the first click on "结束"
        // reaches it instead of only closing the strip.
        anchors.bottomMargin: participantsLayer.wide ? toolbar.height + 16 : 0
        Repeater {
            model: participantsLayer.visible && participantsLayer.wide ? 1 : 0
            delegate: ParticipantsSidePanel {
                anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
                meetingId: pageState.meetingId
                isCreator: pageState.isCreator
                onCloseRequested: participantsLayer.close()
            }
        }
        Repeater {
            model: participantsLayer.visible && !participantsLayer.wide ? 1 : 0
            delegate: ParticipantsSheet {
                anchors { right: parent.right; bottom: parent.bottom; left: parent.left }
                meetingId: pageState.meetingId
                isCreator: pageState.isCreator
            }
        }
    }

    MeetingActionSheet {
        id: hostSheet
        objectName: "meetingHostSheet"
        title: "会议操作"
        actions: [
            { label: "离开会议", name: "meetingHostLeave" },
            { label: "结束会议", name: "meetingHostEnd", destructive: true }
        ]
        onChosen: function(index) { if (index === 0) pageState.leave(); else pageState.end() }
    }

    MeetingActionSheet {
        id: sourceSheet
        objectName: "meetingScreenSourceSheet"
        title: "选择共享内容"
        onChosen: function(index) { pageState.startShareAt(index) }
    }

    MeetingModalLayer {
        id: lockDialog
        objectName: "meetingLockDialog"
        readonly property bool locked: pageState.lock.isLocked
        Rectangle {
            anchors.centerIn: parent
            width: 300; height: lockColumn.implicitHeight + 40; radius: AppRadius.r12
            color: AppTheme.onMediaText
            Column {
                id: lockColumn
                x: 20; y: 20; width: parent.width - 40; spacing: 12
                Text { textFormat: Text.PlainText; text: lockDialog.locked ? "解锁会议" : "锁定会议"; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: lockDialog.locked ? "解锁后，新参与者可以加入会议。" : "锁定后，新参与者将无法加入会议。已在会议中的参与者不受影响。"
                    font.pixelSize: AppTextSizes.small26; color: AppTheme.bodyText
                }
                Row {
                    anchors.right: parent.right
                    spacing: 12
                    AppButton { objectName: "meetingLockCancel"; text: "取消"; onClicked: lockDialog.close() }
                    AppButton {
                        objectName: "meetingLockConfirm"
                        text: lockDialog.locked ? "解锁" : "锁定"
                        onClicked: { lockDialog.close(); pageState.lock.confirmChange(pageState.meetingId) }
                    }
                }
            }
        }
    }

    function openChat() {
        if (!pageState.hasMeeting)
            return
        MeetingInteractions.chat.setPanelOpen(true)
        chatLayer.open()
    }

    // The conversation picker of the chat, as the composition root registers it.
    function shareMeeting() {
        const url = FeaturePages.urlOf(FeaturePages.ForwardTargetPicker)
        const component = String(url) !== "" ? Qt.createComponent(url) : null
        const made = component !== null && component.status === Component.Ready ? component.createObject(null, {}) : null
        const picker = made as ConversationPickerPage
        if (picker === null)
            return
        picker.picked.connect(function(conversationId) { pageState.shareTo({ id: conversationId }) })
        DetailPane.pushRoute(page, picker)
    }
}
