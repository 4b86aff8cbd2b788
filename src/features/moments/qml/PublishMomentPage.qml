pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Moments

// "发表动态": a text, up to nine pictures (a long press drags one to another
// place), the place and the visibility. `finished(true)` after a post.
Rectangle {
    id: page
    objectName: "publishMomentPage"
    color: AppTheme.card
    property bool inDialog: false
    signal finished(bool published)
    readonly property alias publishState: publish

    PublishMomentPageState {
        id: publish
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : type === "success" ? AppToast.Success
                          : type === "warning" ? AppToast.Warning : AppToast.Info)
        }
        onPublished: page.finished(true)
    }

    Item {
        id: header
        width: parent.width
        height: 52
        Text {
            textFormat: Text.PlainText
            objectName: "publishCancel"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: page.inDialog ? "取消" : "‹"
            font: AppTextStyles.fontAtScale(page.inDialog ? 15 : 24, AppTextStyles.textScale)
            color: AppTheme.titleText
            MouseArea { anchors.fill: parent; anchors.margins: -8; enabled: !publish.publishing; onClicked: page.finished(false) }
        }
        Text { objectName: "publishTitle"; textFormat: Text.PlainText; anchors.centerIn: parent; text: "发表动态"; font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 600); color: AppTheme.titleText }
        Rectangle {
            objectName: "publishButton"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            width: 60; height: 32; radius: AppRadius.r6
            color: AppTheme.titleText
            opacity: publish.publishing ? 0.5 : 1
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "发表"; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); visible: !publish.publishing }
            BusyIndicator { anchors.centerIn: parent; running: publish.publishing; visible: running; width: 20; height: 20 }
            MouseArea { anchors.fill: parent; enabled: !publish.publishing; onClicked: publish.publish(input.text) }
        }
    }

    Flickable {
        anchors { top: header.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, 500)
        contentHeight: body.height + 24
        clip: true
        Column {
            id: body
            x: 16
            width: parent.width - 32
            spacing: 12
            Rectangle {
                width: parent.width
                height: 5 * 22 + 20
                radius: AppRadius.r8
                color: AppTheme.inputFill
                ScrollView {
                    anchors.fill: parent
                    TextArea {
                        id: input
                        objectName: "publishTextField"
                        placeholderText: "这一刻的想法..."
                        wrapMode: TextEdit.Wrap
                        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                        background: null
                        onTextChanged: if (length > 2000) remove(2000, length)
                    }
                }
            }
            Grid {
                id: grid
                objectName: "publishImageGrid"
                columns: 3
                spacing: 6
                readonly property real cell: (body.width - 12) / 3
                Repeater {
                    model: publish.images
                    delegate: Item {
                        id: cell
                        required property string modelData
                        required property int index
                        objectName: "publishImage" + index
                        width: grid.cell; height: grid.cell
                        Rectangle {
                            anchors.fill: parent; radius: AppRadius.r6
                            color: AppTheme.border
                            border.width: drop.containsDrag ? 2 : 0
                            border.color: AppTheme.accent
                            Behavior on border.width { NumberAnimation { duration: 200 } }
                        }
                        Image {
                            id: picture
                            anchors.fill: parent
                            source: "file://" + cell.modelData
                            sourceSize.width: 200; sourceSize.height: 200
                            fillMode: Image.PreserveAspectCrop
                            opacity: dragArea.drag.active ? 0 : 1
                            Drag.active: dragArea.drag.active
                            Drag.keys: ["momentImage"]
                            Drag.source: cell
                        }
                        Rectangle {
                            objectName: "publishRemoveImage" + cell.index
                            anchors { right: parent.right; top: parent.top; margins: 4 }
                            width: 20; height: 20; radius: width / 2; color: AppTheme.scrimStrong
                            AppIcon { anchors.centerIn: parent; name: "close"; size: 12; color: AppTheme.onAccent }
                            MouseArea { anchors.fill: parent; onClicked: publish.removeImage(cell.index) }
                        }
                        MouseArea {
                            id: dragArea
                            anchors.fill: parent
                            anchors.margins: 26
                            pressAndHoldInterval: 500
                            drag.target: null
                            onPressAndHold: drag.target = picture
                            onReleased: {
                                if (drag.target !== null) picture.Drag.drop()
                                drag.target = null
                                picture.x = 0; picture.y = 0
                            }
                        }
                        DropArea {
                            id: drop
                            anchors.fill: parent
                            keys: ["momentImage"]
                            onEntered: function(d) { if (d.source === cell) d.accepted = false }
                            onDropped: function(d) { if (d.source && d.source !== cell) publish.moveImage(d.source.index, cell.index) }
                        }
                    }
                }
                Rectangle {
                    objectName: "publishAddImage"
                    visible: publish.images.length < 9
                    width: grid.cell; height: grid.cell; radius: AppRadius.r6
                    color: AppTheme.inputFill
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "+"; font: AppTextStyles.fontAtScale(32, AppTextStyles.textScale); color: AppTheme.secondaryText }
                    MouseArea { anchors.fill: parent; onClicked: publish.pickImages() }
                }
            }
            Item {
                objectName: "publishLocationRow"
                width: parent.width; height: 44
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: publish.locationName !== "" ? "📍 " + publish.locationName : "📍 所在位置"
                    font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText
                }
                MouseArea { anchors.fill: parent; enabled: !publish.locating; onClicked: publish.toggleLocation() }
            }
            Rectangle { width: parent.width; height: 0.5; color: AppTheme.divider }
            Item {
                objectName: "publishVisibilityRow"
                width: parent.width; height: 44
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "谁可以看"
                    font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "publishVisibilityValue"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    text: publish.isPrivate ? "仅自己可见" : "公开"
                    font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.bodyText
                }
                MouseArea { anchors.fill: parent; onClicked: visibilitySheet.open() }
            }
        }
    }

    // "谁可以看" as an action sheet along the window's bottom edge: the two
    // choices, and "取消" apart from them.
    Popup {
        id: visibilitySheet
        objectName: "publishVisibilitySheet"
        parent: T.Overlay.overlay
        modal: true
        width: parent ? parent.width : 0
        y: parent ? parent.height - height : 0
        padding: 0
        background: Rectangle { color: AppTheme.card; radius: AppRadius.r12 }
        Column {
            width: visibilitySheet.width
            Text {
                textFormat: Text.PlainText
                objectName: "publishVisibilitySheetTitle"
                width: parent.width
                topPadding: 14; bottomPadding: 6
                horizontalAlignment: Text.AlignHCenter
                text: "谁可以看"
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
            ActionSheetRow {
                objectName: "publishVisibilityPublic"
                label: "公开"
                labelColor: AppTheme.titleText
                onTapped: { visibilitySheet.close(); publish.isPrivate = false }
            }
            ActionSheetRow {
                objectName: "publishVisibilityPrivate"
                label: "仅自己可见"
                labelColor: AppTheme.titleText
                onTapped: { visibilitySheet.close(); publish.isPrivate = true }
            }
            Rectangle { width: parent.width; height: 8; color: AppTheme.pageBackground }
            ActionSheetRow { objectName: "publishVisibilityCancel"; label: "取消"; labelColor: AppTheme.titleText; onTapped: visibilitySheet.close() }
        }
    }

    PublishingOverlay {
        parent: page.Window.contentItem ? page.Window.contentItem : page
        anchors.fill: parent
        visible: publish.publishing
        z: 1000
    }
}
