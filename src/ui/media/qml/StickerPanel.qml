pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Kit
import Quorvane.Media

// The emoji and favourite-sticker panel. The host decides what a choice does.
// Its lengths are design units: vertical ones grow with the screen scale's
// height factor on low windows; the 50-pixel threshold stays in pixels.
Rectangle {
    id: panel

    property bool withDice: false
    readonly property alias stickerState: stickerState
    readonly property bool tabBarShown: panel.height > 50
    readonly property real hf: ScreenScale.heightFactor

    signal emojiSelected(string emoji)
    signal stickerSelected(var sticker)
    signal diceSelected()

    color: AppTheme.card
    clip: true

    StickerPanelState {
        id: stickerState
        withDice: panel.withDice
    }
    Component.onCompleted: stickerState.loadStickers()
    Component.onDestruction: stickerState.closed()

    Item {
        id: pageArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: panel.tabBarShown ? tabBar.top : parent.bottom

        GridView {
            id: emojiGrid
            objectName: "emojiGrid"
            visible: stickerState.selectedTab === 0
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12 * panel.hf
            anchors.bottomMargin: 12 * panel.hf
            clip: true
            cellWidth: width / 8
            cellHeight: cellWidth + 12 * panel.hf
            // No rows made ahead out of view: those are built over the next
            // frames, and until each is done it lies at the grid's top left,
            // over the first cells, where it could take a press meant for
            // them. Rows scrolled in are built at once.
            cacheBuffer: 0
            model: stickerState.emojiCells
            delegate: Item {
                id: emojiCell
                required property string modelData
                required property int index
                readonly property bool isDice: panel.withDice && index === 0
                objectName: "emojiCell" + index
                width: emojiGrid.cellWidth
                height: emojiGrid.cellHeight
                Rectangle {
                    anchors.centerIn: parent
                    width: emojiGrid.cellWidth - 8
                    height: width
                    radius: AppRadius.r12
                    color: emojiCell.isDice ? AppTheme.card : "transparent"
                }
                Text {
                    anchors.centerIn: parent
                    text: emojiCell.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: emojiCell.isDice ? AppFixedText.diceCell : AppFixedText.emojiCell
                }
                TapHandler {
                    onTapped: emojiCell.isDice ? panel.diceSelected() : panel.emojiSelected(emojiCell.modelData)
                }
            }
        }

        Item {
            visible: stickerState.selectedTab !== 0
            anchors.fill: parent

            Rectangle {
                objectName: "stickerLoading"
                visible: stickerState.loading
                anchors.centerIn: parent
                width: 28; height: 28; radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: AppTheme.accent
            }

            GridView {
                id: stickerGrid
                objectName: "stickerGrid"
                visible: !stickerState.loading
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 16 * panel.hf
                anchors.bottomMargin: 16 * panel.hf
                clip: true
                cellWidth: width / 5
                // Square tiles with a gap of 12 between columns and of 12
                // height units between rows.
                cellHeight: cellWidth - 12 + 12 * panel.hf
                model: stickerState.stickers.length + 1
                delegate: Item {
                    id: stickerCell
                    required property int index
                    readonly property var sticker: (index > 0 && index <= stickerState.stickers.length)
                                                   ? stickerState.stickers[index - 1] : ({})
                    objectName: "stickerCell" + index
                    width: stickerGrid.cellWidth
                    height: stickerGrid.cellHeight

                    Rectangle {
                        visible: stickerCell.index === 0
                        anchors.centerIn: parent
                        width: stickerGrid.cellWidth - 12; height: width
                        radius: AppRadius.r12
                        color: AppTheme.card
                        border.width: 1
                        border.color: AppTheme.border
                        Text { anchors.centerIn: parent; text: "+"; textFormat: Text.PlainText; font.pixelSize: AppFixedText.glyph32; color: AppTheme.bodyText }
                    }
                    Rectangle {
                        visible: stickerCell.index > 0
                        anchors.centerIn: parent
                        width: stickerGrid.cellWidth - 12; height: width
                        radius: AppRadius.r12
                        clip: true
                        color: AppTheme.card
                        Image {
                            id: stickerPicture
                            objectName: "stickerPicture"
                            anchors.fill: parent
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            source: stickerCell.index > 0 && stickerCell.sticker ? stickerState.stickerSource(stickerCell.sticker) : ""
                        }
                        Text {
                            anchors.centerIn: parent
                            visible: stickerPicture.status === Image.Error
                            text: "\uD83D\uDDBC"
                            textFormat: Text.PlainText
                            font.pixelSize: AppFixedText.glyph20
                            color: AppTheme.secondaryText
                        }
                    }
                    TapHandler {
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onTapped: (point, button) => {
                            if (stickerCell.index === 0)
                                stickerState.addCustomSticker()
                            else if (button === Qt.RightButton)
                                stickerState.confirmRemoveSticker(stickerCell.sticker)
                            else
                                panel.stickerSelected(stickerCell.sticker)
                        }
                        onLongPressed: {
                            if (stickerCell.index > 0)
                                stickerState.confirmRemoveSticker(stickerCell.sticker)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: tabBar
        objectName: "stickerTabBar"
        visible: panel.tabBarShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 44 * panel.hf
        color: AppTheme.card
        Row {
            anchors.fill: parent
            Repeater {
                model: ["\u263A", "\u2661"]
                delegate: Rectangle {
                    id: tabButton
                    required property string modelData
                    required property int index
                    readonly property bool selected: stickerState.selectedTab === index
                    objectName: "stickerTab" + index
                    width: tabIcon.implicitWidth + 40
                    height: tabBar.height
                    color: tabButton.selected ? AppTheme.card : "transparent"
                    Text {
                        id: tabIcon
                        anchors.centerIn: parent
                        text: tabButton.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: AppTextSizes.headline48
                        color: tabButton.selected ? AppTheme.accent : AppTheme.secondaryText
                    }
                    TapHandler { onTapped: stickerState.selectedTab = tabButton.index }
                }
            }
        }
    }

    // Removal asks first; a tap outside closes the question.
    Rectangle {
        objectName: "stickerRemoveDialog"
        visible: stickerState.confirmingRemoval
        anchors.fill: parent
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent; onClicked: stickerState.cancelRemoval() }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 280)
            height: dialogColumn.implicitHeight + 32
            radius: AppRadius.r12
            color: AppTheme.card
            MouseArea { anchors.fill: parent }
            Column {
                id: dialogColumn
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12
                Text { text: "移除表情"; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body32; font.bold: true; color: AppTheme.titleText }
                Text { width: parent.width; wrapMode: Text.Wrap; text: "确定要移除这个收藏的表情吗？"; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body28; color: AppTheme.bodyText }
                Row {
                    anchors.right: parent.right
                    spacing: 20
                    Text {
                        objectName: "stickerRemoveCancel"
                        text: "取消"; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body28; color: AppTheme.bodyText
                        MouseArea { anchors.fill: parent; onClicked: stickerState.cancelRemoval() }
                    }
                    Text {
                        objectName: "stickerRemoveConfirm"
                        text: "移除"; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body28; color: AppTheme.danger
                        MouseArea { anchors.fill: parent; onClicked: stickerState.removeSticker(stickerState.removalTarget) }
                    }
                }
            }
        }
    }

    // While a picked picture is prepared; taps outside do not close it.
    Rectangle {
        objectName: "stickerProcessing"
        visible: stickerState.processing
        anchors.fill: parent
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: processingRow.implicitWidth + 32
            height: 56
            radius: AppRadius.r12
            color: AppTheme.card
            Row {
                id: processingRow
                anchors.centerIn: parent
                spacing: 16
                Rectangle { width: 24; height: 24; radius: width / 2; color: "transparent"; border.width: 2; border.color: AppTheme.accent }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "正在处理并添加..."; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText }
            }
        }
    }
}
