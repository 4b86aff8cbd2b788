pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams

// Tab "发现": the entrances to moments, meetings and the downloaded files.
// Moments and meetings are refused while youth mode is on; the mode is read
// at each tap, so a change in the settings applies at the next one. The
// pages belong to other features and are opened by their registered names;
// an entry whose page is not registered does nothing.
Rectangle {
    id: tab
    objectName: "discoverTab"
    color: AppTheme.pageBackground

    readonly property color accent: AppTheme.accent

    // The pane's root on wide layouts, a pushed page on narrow ones.
    function openFeature(feature, paneRootProperty) {
        const url = FeaturePages.urlOf(feature)
        if (String(url).length === 0)
            return
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("discover: page " + FeaturePages.nameOf(feature) + " did not load: " + component.errorString())
            return
        }
        const inPane = DetailPane.maybeOf(tab) !== null
        const properties = {}
        if (paneRootProperty)
            properties[paneRootProperty] = inPane
        const page = component.createObject(null, properties)
        if (!page)
            return
        if (inPane)
            DetailPane.openDetailPage(tab, page)
        else
            DetailPane.pushDetailPage(tab, page)
    }
    function openGated(feature, paneRootProperty) {
        if (YouthModeService.enabled) {
            youthDialog.open()
            return
        }
        tab.openFeature(feature, paneRootProperty)
    }
    function openMomentsFeed() { tab.openGated(FeaturePages.MomentsFeed, "embedded") }
    function openMeetingLobby() { tab.openGated(FeaturePages.MeetingLobby, "embedded") }
    function openMyFiles() { tab.openFeature(FeaturePages.MyFiles, "") }

    component FeatureCard: Item {
        id: card
        property string title
        property string subtitle
        property string icon
        property color tileColor
        property bool dot: false
        signal tapped()
        height: 76
        Rectangle {
            anchors.fill: parent
            radius: AppRadius.r12
            border.color: AppTheme.card
            border.width: 1
            gradient: Gradient {
                GradientStop { position: 0; color: AppTheme.cardClear }
                GradientStop { position: 1; color: AppTheme.card }
            }
        }
        Rectangle {
            id: tile
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            width: 44; height: 44; radius: AppRadius.r10
            color: card.tileColor
            AppIcon { anchors.centerIn: parent; name: card.icon; color: AppTheme.onAccent; size: 24 }
            Rectangle {
                objectName: card.objectName + "Dot"
                visible: card.dot
                anchors { right: parent.right; top: parent.top; margins: -4 }
                width: 12; height: 12; radius: width / 2
                color: AppTheme.danger
                border.color: AppTheme.card; border.width: 2
            }
        }
        Column {
            anchors { left: tile.right; leftMargin: 10; right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 4
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: card.title
                elide: Text.ElideRight
                font.pixelSize: AppTextSizes.body32; font.weight: Font.DemiBold
                color: AppTheme.titleText
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: card.subtitle
                elide: Text.ElideRight
                font.pixelSize: AppTextSizes.caption24
                color: AppTheme.secondaryText
            }
        }
        MouseArea { anchors.fill: parent; onClicked: card.tapped() }
    }

    component FileRow: Item {
        id: row
        property string label
        property string icon
        property color tileColor
        property bool divider: true
        signal tapped()
        width: parent ? parent.width : 0
        height: 56
        Rectangle {
            id: rowTile
            anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
            width: 34; height: 34; radius: AppRadius.r8
            color: row.tileColor
            AppIcon { anchors.centerIn: parent; name: row.icon; color: AppTheme.onAccent; size: 18 }
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: rowTile.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: row.label
            font.pixelSize: AppTextSizes.body30
            color: AppTheme.titleText
        }
        Text {
            textFormat: Text.PlainText
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            text: "›"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.placeholderText
        }
        Rectangle {
            visible: row.divider
            anchors { left: rowTile.right; leftMargin: 12; right: parent.right; bottom: parent.bottom }
            height: 1
            color: AppTheme.divider
        }
        MouseArea { anchors.fill: parent; onClicked: row.tapped() }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height
        clip: true
        Column {
            id: column
            x: 16
            width: tab.width - 32
            topPadding: 24
            bottomPadding: 24
            spacing: 16

            Column {
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "discoverTitle"
                    text: "发现"
                    font.pixelSize: AppTextSizes.headline48; font.weight: Font.Bold
                    color: AppTheme.titleText
                }
                Rectangle { width: 24; height: 4; radius: AppRadius.r2; color: tab.accent }
            }

            Row {
                width: parent.width
                spacing: 12
                FeatureCard {
                    objectName: "discoverMomentsCard"
                    width: (parent.width - parent.spacing) / 2
                    title: "朋友圈"
                    subtitle: "发布新动态～"
                    icon: "photo-camera"
                    tileColor: AppTheme.warning
                    dot: MomentsBadge.hasNew
                    onTapped: tab.openMomentsFeed()
                }
                FeatureCard {
                    objectName: "discoverMeetingsCard"
                    width: (parent.width - parent.spacing) / 2
                    title: "会议"
                    subtitle: "发起会议"
                    icon: "camera"
                    tileColor: tab.accent
                    onTapped: tab.openMeetingLobby()
                }
            }

            Rectangle {
                width: parent.width
                height: files.height
                radius: AppRadius.r12
                color: AppTheme.card
                Column {
                    id: files
                    width: parent.width
                    Repeater {
                        model: [
                            { label: "我的文件", icon: "folder", tile: AppTheme.accent },
                            { label: "会话文件", icon: "document", tile: AppTheme.success },
                            { label: "好友文件", icon: "card", tile: AppTheme.warning },
                            { label: "全部文件", icon: "documents", tile: AppTheme.violet }
                        ]
                        FileRow {
                            id: fileRow
                            required property var modelData
                            required property int index
                            objectName: "discoverFileRow" + fileRow.index
                            label: fileRow.modelData.label
                            icon: fileRow.modelData.icon
                            tileColor: fileRow.modelData.tile
                            divider: fileRow.index < 3
                            onTapped: tab.openMyFiles()
                        }
                    }
                }
            }
        }
    }

    YouthModeNoticeDialog { id: youthDialog }
}
