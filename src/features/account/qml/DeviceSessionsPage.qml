pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Account

// "设备管理": this device and the account's other sessions as the server
// lists them; ending one other session or all others asks first. The list
// changes only with the server's next answer (all in the state).
Rectangle {
    id: page
    objectName: "deviceSessionsPage"
    color: AppTheme.pageBackground

    readonly property DeviceSessionsPageState state: AccountUi.createDeviceSessionsPageState(page)
    // The session the open confirmation is about.
    property var pendingSession: ({})

    function glyph(icon) {
        switch (icon) {
        case "phone": return "▯"
        case "desktop": return "▭"
        case "globe": return "◎"
        default: return "▮"
        }
    }

    PageHeader {
        id: header
        title: "设备管理"
        onBackRequested: DetailPane.closeDetailPage(page)
    }

    BusyIndicator {
        objectName: "deviceSessionsSpinner"
        anchors.centerIn: parent
        visible: page.state.isLoading
        running: visible
    }

    component SessionRow: Item {
        id: row
        required property var modelData
        required property int index
        property bool lastRow: false
        objectName: (modelData.isCurrent ? "currentSessionRow_" : "otherSessionRow_") + modelData.id
        width: parent ? parent.width : 0
        height: 68
        Rectangle {
            id: tile
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: 44; height: ScreenScale.h(44); radius: AppRadius.r12
            color: row.modelData.isCurrent ? AppTheme.accentTint : AppTheme.secondaryFill
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: page.glyph(row.modelData.platformIcon)
                font.pixelSize: AppTextSizes.headline44
                color: row.modelData.isCurrent ? AppTheme.accent : AppTheme.secondaryText
            }
        }
        Column {
            anchors { left: tile.right; leftMargin: 12; right: endButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 4
            Row {
                width: parent.width
                spacing: 6
                Text {
                    objectName: "sessionDeviceName"
                    width: Math.min(implicitWidth, parent.width - chip.width - 6)
                    text: row.modelData.deviceName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 500)
                    color: AppTheme.titleText
                }
                Rectangle {
                    id: chip
                    width: chipText.implicitWidth + 10; height: chipText.implicitHeight + 4; radius: AppRadius.r6
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppTheme.secondaryFill
                    Text {
                        id: chipText
                        objectName: "sessionPlatformLabel"
                        anchors.centerIn: parent
                        text: row.modelData.platformLabel
                        textFormat: Text.PlainText
                        font: AppTextStyles.fontAtScale(11, AppTextStyles.textScale)
                        color: AppTheme.bodyText
                    }
                }
            }
            Text {
                objectName: "sessionSecondLine"
                width: parent.width
                text: row.modelData.secondLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                color: row.modelData.isCurrent ? AppTheme.accent : AppTheme.secondaryText
            }
        }
        Item {
            id: endButton
            objectName: "terminateSession_" + row.modelData.id
            visible: !row.modelData.isCurrent
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            width: visible ? 40 : 0; height: 40
            Rectangle {
                anchors.centerIn: parent
                width: 20; height: 20; radius: width / 2
                color: AppTheme.danger
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "×"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph15; font.bold: true }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    page.pendingSession = row.modelData
                    terminateOne.open()
                }
            }
        }
        Rectangle {
            visible: !row.lastRow
            anchors { bottom: parent.bottom; left: parent.left; leftMargin: 72; right: parent.right }
            height: 0.5
            color: AppTheme.divider
        }
    }

    Flickable {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: !page.state.isLoading
        contentHeight: body.height + 32
        clip: true

        Column {
            id: body
            x: 16; y: 16
            width: parent.width - 32
            spacing: 8

            Text {
                textFormat: Text.PlainText
                objectName: "currentDevicesTitle"
                visible: page.state.currentSessions.length > 0
                text: "当前设备"
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
            SettingsCard {
                visible: page.state.currentSessions.length > 0
                Repeater {
                    model: page.state.currentSessions
                    SessionRow { lastRow: true }
                }
            }

            Item { width: 1; height: 8; visible: page.state.otherSessions.length > 0 }
            Text {
                textFormat: Text.PlainText
                objectName: "otherDevicesTitle"
                visible: page.state.otherSessions.length > 0
                text: "其他设备"
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
            SettingsCard {
                visible: page.state.otherSessions.length > 0
                Repeater {
                    id: others
                    model: page.state.otherSessions
                    SessionRow { lastRow: index === others.count - 1 }
                }
            }
            Item { width: 1; height: 8; visible: page.state.otherSessions.length > 0 }
            SettingsCard {
                objectName: "terminateAllButton"
                visible: page.state.otherSessions.length > 0
                Item {
                    width: parent.width; height: 48
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "终止所有其他会话"
                        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 500)
                        color: AppTheme.danger
                    }
                    MouseArea { anchors.fill: parent; onClicked: terminateAll.open() }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "noOtherDevicesText"
                visible: page.state.showNoOtherDevices
                width: parent.width
                topPadding: 24
                horizontalAlignment: Text.AlignHCenter
                text: "没有其他活跃设备"
                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
        }
    }

    AccountAlertDialog {
        id: terminateOne
        objectName: "terminateSessionDialog"
        title: "终止会话"
        text: page.state.confirmTerminateText(page.pendingSession.deviceName || "Unknown Device")
        confirmText: "终止"
        destructive: true
        onConfirmed: page.state.terminateSession(page.pendingSession.id)
    }
    AccountAlertDialog {
        id: terminateAll
        objectName: "terminateAllDialog"
        title: "终止所有其他会话"
        text: "确定要终止所有其他设备上的会话吗？"
        confirmText: "全部终止"
        destructive: true
        onConfirmed: page.state.terminateAllOtherSessions()
    }
}
