pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// "节点选择": the server node in use, the automatic choice (all nodes raced,
// the fastest taken) and every production node with its latency; a node
// picked by hand lasts until the next start.
Rectangle {
    id: page
    objectName: "networkSettingsPage"
    color: AppTheme.pageBackground
    focus: true

    readonly property alias pageState: nodeState
    property int chosenIndex: -1

    NetworkSettingsPageState { id: nodeState }
    Component.onCompleted: nodeState.start()
    Keys.onEscapePressed: DetailPane.closeDetailPage(page)

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        Rectangle { anchors.fill: parent; color: AppTheme.card }
        Item {
            id: back
            objectName: "pageBackButton"
            width: 48; height: parent.height
            AppIcon { anchors.centerIn: parent; name: "chevron"; rotation: 180; size: 20; color: AppTheme.titleText }
            MouseArea { anchors.fill: parent; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: back.right; verticalCenter: parent.verticalCenter }
            text: "节点选择"
            font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700)
            color: AppTheme.titleText
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppTheme.divider }
    }

    BusyIndicator {
        objectName: "networkLoading"
        anchors.centerIn: parent
        visible: nodeState.loading
        running: visible
    }

    component Card: Rectangle {
        default property alias content: inner.data
        width: parent ? parent.width : 0
        height: inner.implicitHeight + 8
        radius: AppRadius.r12
        color: AppTheme.card
        Column { id: inner; y: 4; width: parent.width }
    }
    component SectionLabel: Text {
        textFormat: Text.PlainText
        leftPadding: 4
        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
        color: AppTheme.tabLabel
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: !nodeState.loading
        contentHeight: body.implicitHeight + 32
        clip: true
        Column {
            id: body
            x: 16; y: 16
            width: parent.width - 32
            spacing: 8

            SectionLabel { text: "当前节点" }
            Card {
                Item {
                    width: parent.width; height: 64
                    Column {
                        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        Text { textFormat: Text.PlainText; objectName: "networkCurrentName"; text: nodeState.currentName; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600); color: AppTheme.titleText }
                        Text { textFormat: Text.PlainText; objectName: "networkCurrentMode"; text: nodeState.manual ? "手动选择（仅当次生效）" : "自动选择"; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.tabLabel }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "networkRerace"
                        visible: !nodeState.measuring
                        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                        text: "重新测速"
                        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                        color: AppTheme.accent
                        MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: nodeState.rerace() }
                    }
                    BusyIndicator {
                        objectName: "networkMeasuring"
                        visible: nodeState.measuring
                        running: visible
                        width: 24; height: 24
                        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    }
                }
            }

            Card {
                Item {
                    objectName: "networkAutomatic"
                    width: parent.width; height: 60
                    Column {
                        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        Text { textFormat: Text.PlainText; text: "自动选择（推荐）"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText }
                        Text { textFormat: Text.PlainText; text: "所有节点赛马测速，自动选择最快"; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.tabLabel }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "networkAutomaticCheck"
                        visible: !nodeState.manual
                        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                        text: "✓"; font.pixelSize: AppFixedText.glyph18; color: AppTheme.accent
                    }
                    MouseArea { anchors.fill: parent; onClicked: nodeState.chooseAutomatic() }
                }
            }

            SectionLabel { visible: nodeState.nodes.length > 0; text: "全部节点" }
            Card {
                visible: nodeState.nodes.length > 0
                Repeater {
                    model: nodeState.nodes
                    delegate: Item {
                        id: nodeRow
                        required property int index
                        required property var modelData
                        objectName: "networkNode" + index
                        width: parent ? parent.width : 0
                        height: 52
                        Text {
                            textFormat: Text.PlainText
                            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                            text: nodeRow.modelData.name; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText
                        }
                        Row {
                            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                            spacing: 10
                            Text { textFormat: Text.PlainText; objectName: "networkLatency" + nodeRow.index; text: nodeRow.modelData.latencyText; color: nodeRow.modelData.latencyColour; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale) }
                            Text { textFormat: Text.PlainText; visible: nodeRow.modelData.current; text: "✓"; font.pixelSize: AppFixedText.glyph18; color: AppTheme.accent }
                        }
                        Rectangle {
                            visible: nodeRow.index < nodeState.nodes.length - 1
                            anchors { left: parent.left; leftMargin: 16; right: parent.right; bottom: parent.bottom }
                            height: 0.5; color: AppTheme.divider
                        }
                        MouseArea { anchors.fill: parent; onClicked: { page.chosenIndex = nodeRow.index; switchSheet.visible = true } }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "networkNoNodes"
                visible: nodeState.nodes.length === 0
                width: parent.width
                topPadding: 24
                horizontalAlignment: Text.AlignHCenter
                text: "暂无可用节点"
                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                color: AppTheme.tabLabel
            }
        }
    }

    // The switch sheet.
    Rectangle {
        id: switchSheet
        objectName: "networkSwitchSheet"
        anchors.fill: parent
        visible: false
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent; onClicked: switchSheet.visible = false }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
            height: sheetColumn.implicitHeight + 16
            radius: AppRadius.r12
            color: AppTheme.card
            MouseArea { anchors.fill: parent }
            Column {
                id: sheetColumn
                x: 8; y: 8
                width: parent.width - 16
                Text { textFormat: Text.PlainText; width: parent.width; height: 30; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; text: nodeState.switchTitle(page.chosenIndex); font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 600); color: AppTheme.titleText }
                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: "手动选择仅当次生效，重启后将恢复自动模式"; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.tabLabel }
                Text {
                    textFormat: Text.PlainText
                    objectName: "networkSwitchConfirm"
                    width: parent.width; height: 46
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    text: "确认切换"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.accent
                    MouseArea { anchors.fill: parent; onClicked: { switchSheet.visible = false; nodeState.selectNode(page.chosenIndex) } }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "networkSwitchCancel"
                    width: parent.width; height: 46
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    text: "取消"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600); color: AppTheme.titleText
                    MouseArea { anchors.fill: parent; onClicked: switchSheet.visible = false }
                }
            }
        }
    }
}
