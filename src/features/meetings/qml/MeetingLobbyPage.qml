pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Meetings

// "会议": the user's meeting history, joining by code or from a running
// meeting's card (with the password prompt when asked), and, for operator
// accounts, creating a meeting. It shows no meeting itself: the session
// opens the room page above it.
Rectangle {
    id: page
    objectName: "meetingLobbyPage"
    property bool embedded: false
    property int createType: 0
    property string createTitle: ""

    color: AppTheme.inputFill

    MeetingLobbyPageState {
        id: lobby
        Component.onCompleted: loadHistory()
        onPasswordPromptRequested: function(wrong) { prompt.show(wrong) }
    }

    Rectangle {
        id: band
        width: parent.width
        height: 220
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.accent }
            GradientStop { position: 1; color: AppTheme.accent }
        }
    }

    Column {
        id: top
        width: parent.width
        spacing: 16
        topPadding: 16
        Item {
            width: parent.width; height: 36
            Rectangle {
                objectName: "meetingLobbyBack"
                visible: !page.embedded
                x: 16; width: 36; height: 36; radius: AppRadius.r10
                color: AppTheme.onMediaFillPressed
                AppIcon { anchors.centerIn: parent; name: "back"; size: 18; color: AppTheme.onAccent }
                MouseArea { anchors.fill: parent; onClicked: DetailPane.closeDetailPage(page) }
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "会议"
                font.pixelSize: AppTextSizes.title36; font.weight: Font.DemiBold
                color: AppTheme.onAccent
            }
        }
        Row {
            id: tiles
            x: 16
            spacing: 12
            readonly property real tileWidth: (page.width - 32 - 12) / 2
            Repeater {
                model: [
                    { name: "meetingCreateButton", label: "创建会议", icon: "camera" },
                    { name: "meetingJoinTile", label: "加入会议", icon: "personAdd" }
                ]
                delegate: Rectangle {
                    id: entryTile
                    required property var modelData
                    required property int index
                    objectName: entryTile.modelData.name
                    width: tiles.tileWidth; height: 84; radius: AppRadius.r14
                    color: AppTheme.onMediaFillRaised
                    border.color: AppTheme.onMediaBorder
                    border.width: 1
                    opacity: 0
                    Component.onCompleted: opacity = 1
                    Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
                    Column {
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: entryTile.modelData.icon; size: 24; color: AppTheme.onAccent }
                        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: entryTile.modelData.label; font.pixelSize: AppTextSizes.body28; color: AppTheme.onAccent }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (entryTile.index === 0) {
                                if (lobby.mayCreate())
                                    typeSheet.open()
                            } else {
                                codeField.forceActiveFocus()
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: card
        anchors { top: top.bottom; topMargin: 20; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: page.width >= 600 ? Math.min(500, page.width) : page.width
        radius: AppRadius.r20
        color: AppTheme.card
        Column {
            id: cardTop
            x: 16; y: 16
            width: parent.width - 32
            spacing: 14
            Rectangle {
                width: parent.width; height: 48; radius: AppRadius.r12
                color: AppTheme.inputFill
                AppIcon { id: searchIcon; x: 12; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 16; color: AppTheme.secondaryText }
                TextField {
                    id: codeField
                    objectName: "meetingCodeField"
                    anchors { left: searchIcon.right; leftMargin: 6; right: joinButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    placeholderText: "输入会议码或房间号加入"
                    maximumLength: 6
                    inputMethodHints: Qt.ImhDigitsOnly
                    background: null
                }
                Rectangle {
                    id: joinButton
                    objectName: "meetingJoinButton"
                    anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                    width: 64; height: 36; radius: AppRadius.r10
                    color: AppTheme.accent
                    opacity: lobby.joining ? 0.7 : 1
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: !lobby.joining; text: "加入"; color: AppTheme.onAccent; font.pixelSize: AppTextSizes.body28 }
                    BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: lobby.joining; visible: running }
                    MouseArea { anchors.fill: parent; enabled: !lobby.joining; onClicked: lobby.joinByCode(codeField.text) }
                }
            }
            Row {
                spacing: 8
                Rectangle { width: 4; height: 16; radius: AppRadius.r2; color: AppTheme.accent; anchors.verticalCenter: parent.verticalCenter }
                Text { textFormat: Text.PlainText; text: "历史会议"; font.pixelSize: AppTextSizes.body30; font.weight: Font.DemiBold; color: AppTheme.titleText }
            }
        }
        BusyIndicator {
            anchors { horizontalCenter: parent.horizontalCenter; top: cardTop.bottom; topMargin: 20 }
            running: lobby.loadingHistory
            visible: running
        }
        Column {
            objectName: "meetingHistoryEmpty"
            anchors { horizontalCenter: parent.horizontalCenter; top: cardTop.bottom; topMargin: 24 }
            visible: !lobby.loadingHistory && lobby.history.length === 0
            spacing: 8
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72; height: 72; radius: width / 2; color: AppTheme.accentTint
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "📹"; font.pixelSize: AppFixedText.glyph30 }
            }
            Text { textFormat: Text.PlainText; text: "暂无历史会议"; font.pixelSize: AppTextSizes.small26; color: AppTheme.secondaryText }
        }
        ListView {
            id: historyList
            objectName: "meetingHistoryList"
            anchors { left: parent.left; right: parent.right; top: cardTop.bottom; bottom: parent.bottom; margins: 16 }
            clip: true
            spacing: 10
            model: lobby.loadingHistory ? [] : lobby.history
            // Pulled down past its top: the history again.
            onDragEnded: if (contentY < -60 && !lobby.loadingHistory) lobby.loadHistory()
            delegate: MeetingHistoryCard {
                required property var modelData
                required property int index
                objectName: "meetingHistoryCard_" + index
                width: historyList.width
                item: modelData
                onTapped: lobby.joinHistoryItem(index)
            }
        }
    }

    MeetingActionSheet {
        id: typeSheet
        objectName: "meetingTypeSheet"
        actions: [
            { label: "新建会议", name: "meetingTypeNormal" },
            { label: "新建大会议", name: "meetingTypeLive" }
        ]
        onChosen: function(index) {
            page.createType = index === 1 ? 1 : 0
            titleDialog.show(index === 1 ? "新建大会议" : "新建会议")
        }
    }

    MeetingModalLayer {
        id: titleDialog
        objectName: "meetingTitleDialog"
        property string heading: ""
        function show(text) {
            heading = text
            titleField.text = ""
            open()
            titleField.forceActiveFocus()
        }
        Rectangle {
            anchors.centerIn: parent
            width: 300; height: titleColumn.implicitHeight + 40; radius: AppRadius.r12
            color: AppTheme.card
            Column {
                id: titleColumn
                x: 20; y: 20
                width: parent.width - 40
                spacing: 12
                Text { textFormat: Text.PlainText; text: titleDialog.heading; font.pixelSize: AppTextSizes.title34; font.weight: Font.DemiBold; color: AppTheme.titleText }
                TextField {
                    id: titleField
                    objectName: "meetingTitleField"
                    width: parent.width
                    placeholderText: "请输入标题"
                    maximumLength: 50
                }
                Row {
                    anchors.right: parent.right
                    spacing: 12
                    AppButton { objectName: "meetingTitleCancel"; text: "取消"; onClicked: titleDialog.close() }
                    AppButton {
                        objectName: "meetingTitleConfirm"
                        kind: "primary"
                        text: "确认"
                        onClicked: {
                            const title = titleField.text.trim()
                            titleDialog.close()
                            if (title === "")
                                return
                            page.createTitle = title
                            setupDialog.show()
                        }
                    }
                }
            }
        }
    }

    MeetingPasswordSetupDialog {
        id: setupDialog
        onAnswered: function(password) { lobby.createMeeting(page.createTitle, page.createType, password) }
    }

    MeetingPasswordPromptDialog {
        id: prompt
        onAnswered: function(password) { lobby.providePassword(password) }
        onCancelled: lobby.cancelPassword()
    }
}
