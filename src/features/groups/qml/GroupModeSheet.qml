pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Kit
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Groups

// The bottom sheet of one mode of the group (joining, adding friends): three
// options, the current one marked; choosing any (the current one too) sends it.
Popup {
    id: modeSheet
    required property GroupInfoPageState pageState
    objectName: "groupModeSheet"
    property string title
    property int current
    property var options: []
    // "join" or "addFriend": which mode a choice sets.
    property string kind
    modal: true
    enter: null; exit: null
    // At the bottom of the window, whatever the page's own size.
    parent: T.Overlay.overlay
    width: parent ? parent.width : 0
    y: parent ? parent.height - height : 0
    padding: 12
    background: Rectangle { color: AppTheme.card; radius: AppRadius.r12 }
    function openFor(kind, title, current, options) {
        modeSheet.kind = kind
        modeSheet.title = title
        modeSheet.current = current
        modeSheet.options = options
        open()
    }
    // The height follows the options: the sheet rises by as much.
    height: sheetColumn.implicitHeight + topPadding + bottomPadding
    Column {
        id: sheetColumn
        width: modeSheet.availableWidth
        spacing: 4
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.border }
        Text { textFormat: Text.PlainText; text: modeSheet.title; font.pixelSize: AppTextSizes.body32; font.weight: Font.DemiBold; color: AppTheme.titleText }
        Repeater {
            model: modeSheet.options
            delegate: Rectangle {
                id: option
                required property var modelData
                objectName: "modeOption_" + modelData.value
                width: modeSheet.availableWidth; height: 44; color: AppTheme.card
                readonly property bool isCurrent: modelData.value === modeSheet.current
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: option.modelData.text
                    font.bold: option.isCurrent
                    color: option.isCurrent ? AppTheme.accent : AppTheme.titleText
                }
                Text {
                    textFormat: Text.PlainText
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    visible: option.isCurrent; text: "✓"; color: AppTheme.accent
                }
                // The choice takes the press for itself. A handler
                // that only watches it (the default policy) lets it on
                // through the sheet to the page's rows underneath, and
                // the row there is tapped as well.
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: {
                        const value = option.modelData.value
                        modeSheet.close()
                        if (modeSheet.kind === "join")
                            modeSheet.pageState.setJoinMode(value)
                        else
                            modeSheet.pageState.setAddFriendMode(value)
                    }
                }
            }
        }
    }
}

