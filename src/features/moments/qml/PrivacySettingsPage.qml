pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Moments

// "隐私": how far back others may read one's moments.
Rectangle {
    id: page
    objectName: "privacySettingsPage"
    color: AppTheme.pageBackground
    property bool openedWide: false
    readonly property alias privacyState: privacy

    PrivacySettingsPageState {
        id: privacy
        onToastRequested: function(message, type) { AppToast.show(message, AppToast.Error) }
    }
    Component.onCompleted: privacy.start()

    MomentsPageHeader {
        id: header
        width: parent.width
        title: "隐私"
        showBack: !page.openedWide
        onBack: DetailPane.closeDetailPage(page)
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: privacy.loading
        visible: running
    }
    Flickable {
        visible: !privacy.loading
        anchors { top: header.bottom; bottom: parent.bottom; left: parent.left; right: parent.right }
        contentHeight: body.height + 32
        Column {
            id: body
            x: 16; y: 16
            width: parent.width - 32
            spacing: 8
            Text { textFormat: Text.PlainText; text: "朋友圈可见范围"; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.secondaryText }
            Rectangle {
                width: parent.width
                height: rows.height
                radius: AppRadius.r12
                color: AppTheme.card
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: privacy.labels
                        delegate: Item {
                            id: row
                            required property string modelData
                            required property int index
                            objectName: "privacyVisibilityRow" + index
                            width: rows.width
                            height: 52
                            opacity: tap.pressed ? 0.4 : 1
                            readonly property bool chosen: privacy.selected === index
                            Text {
                                textFormat: Text.PlainText
                                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                                text: row.modelData
                                font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText
                            }
                            BusyIndicator {
                                anchors { right: check.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                                width: 18; height: 18
                                running: row.chosen && privacy.saving
                                visible: running
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: check
                                objectName: "privacyCheck" + row.index
                                visible: row.chosen
                                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                                text: "✓"
                                font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 600); color: AppTheme.accent
                            }
                            Rectangle {
                                visible: row.index < 4
                                anchors { bottom: parent.bottom; left: parent.left; leftMargin: 16; right: parent.right }
                                height: 0.5; color: AppTheme.divider
                            }
                            MouseArea { id: tap; anchors.fill: parent; onClicked: privacy.select(row.index) }
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: "设置后，其他人只能查看你设定时间范围内的朋友圈，你自己可以查看所有历史朋友圈。"
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.secondaryText
            }
        }
    }
}
