pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Kit

// The accounts that signed in here before and no running instance holds.
// Takes no space without accounts.
Column {
    id: list
    property var accounts: []
    signal selected(string userId)
    signal removeRequested(string userId)

    objectName: "savedAccountsList"
    visible: accounts.length > 0
    height: visible ? implicitHeight : 0
    spacing: 8

    Text { textFormat: Text.PlainText; text: "已保存的账号"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 500); color: AppTheme.titleText }

    Rectangle {
        width: list.width
        height: rows.height
        radius: AppRadius.r12
        color: AppTheme.card
        border.color: AppTheme.border
        clip: true
        Column {
            id: rows
            width: parent.width
            Repeater {
                model: list.accounts
                delegate: Column {
                    id: entry
                    required property var modelData
                    required property int index
                    width: rows.width
                    Rectangle {
                        visible: entry.index > 0
                        x: 62; width: parent.width - 62; height: 1
                        color: AppTheme.secondaryFill
                    }
                    SavedAccountTile {
                        objectName: "savedAccountRow_" + (entry.modelData.userId || "")
                        width: parent.width
                        account: entry.modelData
                        onTapped: list.selected(entry.modelData.userId)
                        onRemoveRequested: list.removeRequested(entry.modelData.userId)
                    }
                }
            }
        }
    }

    Item { width: 1; height: 4 }
}
