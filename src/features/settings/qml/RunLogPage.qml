pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// "运行日志": the console's tag lines as they arrive, on a dark page, with a
// filter, copy, clear and the switch between production and staging nodes.
Rectangle {
    id: page
    objectName: "runLogPage"
    color: AppTheme.stageSurface
    focus: true

    readonly property alias pageState: logState

    RunLogPageState {
        id: logState
        onScrollToBottomRequested: scrollLater.restart()
        onToastRequested: function(text) { AppToast.show(text, AppToast.Success) }
    }

    // After the appended lines are laid out, once for a burst of them.
    Timer { id: scrollLater; interval: 0; onTriggered: page.scrollToBottom() }
    function scrollToBottom() {
        if (list.count > 0)
            list.positionViewAtEnd()
    }
    function copyVisible() {
        const text = logState.copyText()
        if (text.length === 0) {
            AppToast.show("暂无日志", AppToast.Info)
            return
        }
        MaintenancePages.copyText(text)
        AppToast.show("已复制 " + logState.visibleLineCount() + " 条日志", AppToast.Success)
    }

    Keys.onEscapePressed: DetailPane.closeDetailPage(page)

    component HeaderAction: Text {
        textFormat: Text.PlainText
        id: action
        signal tapped()
        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 600)
        verticalAlignment: Text.AlignVCenter
        height: parent ? parent.height : 0
        MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: action.tapped() }
    }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        Rectangle { anchors.fill: parent; color: AppTheme.stagePanel }
        Item {
            id: back
            objectName: "runLogBack"
            width: 48; height: parent.height
            AppIcon { anchors.centerIn: parent; name: "chevron"; rotation: 180; size: 20; color: AppTheme.onMediaText }
            MouseArea { anchors.fill: parent; onClicked: DetailPane.closeDetailPage(page) }
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: back.right; verticalCenter: parent.verticalCenter }
            text: "运行日志"
            font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700)
            color: AppTheme.onMediaText
        }
        Row {
            anchors { right: parent.right; rightMargin: 16; top: parent.top; bottom: parent.bottom }
            spacing: 18
            HeaderAction {
                objectName: "runLogEnvButton"
                text: logState.environmentLabel
                color: logState.staging ? AppTheme.warning : AppTheme.accent
                onTapped: envSheet.openSheet()
            }
            HeaderAction { objectName: "runLogClear"; text: "清空"; color: AppTheme.danger; onTapped: logState.clear() }
            HeaderAction { objectName: "runLogCopy"; text: "复制"; color: AppTheme.accent; onTapped: page.copyVisible() }
        }
    }

    Item {
        id: filterRow
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 8 }
        height: 40
        TextField {
            id: filterField
            objectName: "runLogFilter"
            anchors { left: parent.left; right: autoScroll.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            placeholderText: "过滤日志 (如: WS, auth, error)"
            placeholderTextColor: AppTheme.bodyText
            color: AppTheme.onMediaText
            background: Rectangle { radius: AppRadius.r6; color: AppTheme.stageControl }
            onTextChanged: logState.filterText = text
        }
        Rectangle {
            id: autoScroll
            objectName: "runLogAutoScroll"
            readonly property bool on: logState.autoScroll
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: 30; height: 30; radius: width / 2
            color: on ? AppTheme.accent : "transparent"
            border.width: on ? 0 : 1.5
            border.color: AppTheme.secondaryText
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "↓"; font.pixelSize: AppFixedText.glyph16; font.bold: true; color: autoScroll.on ? AppTheme.onAccent : AppTheme.secondaryText }
            MouseArea { anchors.fill: parent; onClicked: logState.autoScroll = !logState.autoScroll }
        }
    }

    Text {
        textFormat: Text.PlainText
        id: countLine
        objectName: "runLogCount"
        anchors { left: parent.left; leftMargin: 12; top: filterRow.bottom; topMargin: 4 }
        text: logState.countText
        font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
        color: AppTheme.secondaryText
    }

    ListView {
        id: list
        objectName: "runLogList"
        anchors { left: parent.left; right: parent.right; top: countLine.bottom; topMargin: 4; bottom: parent.bottom }
        clip: true
        model: logState
        bottomMargin: 24
        boundsBehavior: Flickable.StopAtBounds
        delegate: Item {
            id: line
            required property int index
            required property string timeText
            required property string lineText
            required property string lineColour
            width: ListView.view.width
            height: lineLabel.implicitHeight + 6
            Text {
                id: lineLabel
                x: 10; y: 3
                width: parent.width - 20
                textFormat: Text.StyledText
                wrapMode: Text.WrapAnywhere
                lineHeight: 1.4
                font.family: "monospace"
                font.pixelSize: AppTextSizes.caption24
                text: "<font color='" + AppTheme.secondaryText + "' size='1'>" + line.timeText + " </font><font color='" + line.lineColour
                      + "'>" + line.lineText.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") + "</font>"
            }
            MouseArea {
                anchors.fill: parent
                onPressAndHold: {
                    MaintenancePages.copyText(logState.lineCopyText(line.index))
                    AppToast.show("已复制该条日志", AppToast.Success)
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "runLogEmpty"
        anchors.centerIn: list
        visible: logState.count === 0
        text: "暂无日志"
        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
        color: AppTheme.bodyText
    }

    // The environment sheet, built from the node service as it stands when
    // it opens.
    Rectangle {
        id: envSheet
        objectName: "runLogEnvSheet"
        property var sheet: ({ title: "", message: "", actions: [], canReset: false })
        function openSheet() { sheet = logState.environmentSheet(); visible = true }
        anchors.fill: parent
        visible: false
        color: AppTheme.scrimStrong
        MouseArea { anchors.fill: parent; onClicked: envSheet.visible = false }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
            height: sheetColumn.implicitHeight + 16
            radius: AppRadius.r12
            color: AppTheme.stageControl
            MouseArea { anchors.fill: parent }
            Column {
                id: sheetColumn
                x: 8; y: 8
                width: parent.width - 16
                spacing: 4
                Text { textFormat: Text.PlainText; objectName: "runLogEnvTitle"; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: envSheet.sheet.title; color: AppTheme.onMediaText; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 600) }
                Text { textFormat: Text.PlainText; objectName: "runLogEnvMessage"; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: envSheet.sheet.message; color: AppTheme.secondaryText; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale) }
                Repeater {
                    model: envSheet.sheet.actions
                    delegate: Text {
                        textFormat: Text.PlainText
                        id: envAction
                        required property int index
                        required property string modelData
                        objectName: "runLogEnvAction" + index
                        width: sheetColumn.width; height: 44
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        text: modelData; color: AppTheme.accent; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                        MouseArea { anchors.fill: parent; onClicked: { envSheet.visible = false; logState.chooseStagingNode(envAction.index) } }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "runLogEnvReset"
                    visible: envSheet.sheet.canReset
                    width: parent.width; height: 44
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    text: "切回生产环境"; color: AppTheme.danger; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                    MouseArea { anchors.fill: parent; onClicked: { envSheet.visible = false; logState.switchToProduction() } }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "runLogEnvCancel"
                    width: parent.width; height: 44
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    text: "取消"; color: AppTheme.placeholderText; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600)
                    MouseArea { anchors.fill: parent; onClicked: envSheet.visible = false }
                }
            }
        }
    }
}
