pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Media
import Quorvane.Messages
import Quorvane.Settings

// "我的文件": the files kept in the documents folder (those downloaded in
// chats), sorted by time, name or size; a row opens the file's detail page,
// its menu opens the file with another application or deletes it.
Rectangle {
    id: page
    objectName: "myFilesPage"
    color: AppTheme.pageBackground
    focus: true

    readonly property alias pageState: filesState
    // The file the open menu or alert is about.
    property var chosen: ({ path: "", name: "", size: 0 })

    MyFilesPageState { id: filesState }
    Component.onCompleted: filesState.loadFiles()
    Keys.onEscapePressed: DetailPane.closeDetailPage(page)

    Component {
        id: detailPage
        FileDetailPage { url: page.chosen.path; name: page.chosen.name; size: page.chosen.size }
    }

    function openFile(path, name, size) {
        page.chosen = { path: path, name: name, size: size }
        DetailPane.pushDetailPage(page, detailPage)
    }

    // A band that fades into the page.
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 80
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.accentTint }
            GradientStop { position: 0.25; color: AppTheme.accentTint }
            GradientStop { position: 1; color: AppTheme.pageBackground }
        }
    }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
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
            text: "我的文件"
            font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, 700)
            color: AppTheme.titleText
        }
        Rectangle {
            objectName: "myFilesSortButton"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            width: sortLabel.implicitWidth + 20; height: 28; radius: height / 2
            color: AppTheme.card
            Text { textFormat: Text.PlainText; id: sortLabel; anchors.centerIn: parent; text: "⇅ " + filesState.sortText; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.titleText }
            MouseArea { anchors.fill: parent; onClicked: sortSheet.visible = true }
        }
    }

    Text {
        textFormat: Text.PlainText
        id: countLine
        objectName: "myFilesCount"
        anchors { left: parent.left; leftMargin: 16; top: header.bottom }
        visible: !filesState.loading && filesState.count > 0
        height: visible ? implicitHeight + 8 : 0
        text: filesState.count + " 个文件"
        font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
        color: AppTheme.tabLabel
    }

    BusyIndicator {
        objectName: "myFilesLoading"
        anchors.centerIn: parent
        visible: filesState.loading
        running: visible
    }

    Column {
        objectName: "myFilesEmpty"
        anchors.centerIn: parent
        visible: !filesState.loading && filesState.count === 0
        spacing: 8
        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "folder"; size: 56; color: AppTheme.accent }
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "暂无缓存文件"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 600); color: AppTheme.titleText }
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "聊天中下载的文件会显示在这里"; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.tabLabel }
    }

    ListView {
        id: list
        objectName: "myFilesList"
        anchors { left: parent.left; right: parent.right; top: countLine.bottom; bottom: parent.bottom }
        visible: !filesState.loading && filesState.count > 0
        clip: true
        model: filesState
        // Pulled down past its top and let go: the folder is read again.
        onDragEnded: if (contentY < -60) filesState.loadFiles()
        delegate: Item {
            id: row
            required property int index
            required property string filePath
            required property string fileName
            required property real fileSize
            required property string ageText
            required property color tint
            required property string badge
            objectName: "myFileRow" + index
            width: ListView.view.width
            height: 64
            MouseArea { anchors.fill: parent; onClicked: page.openFile(row.filePath, row.fileName, row.fileSize) }
            Rectangle {
                id: iconBox
                x: 16; anchors.verticalCenter: parent.verticalCenter
                width: 40; height: 40; radius: AppRadius.r8
                color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.1)
                Rectangle {
                    anchors.centerIn: parent
                    width: 16; height: 20; radius: AppRadius.r2
                    color: "transparent"; border.width: 1.5; border.color: row.tint
                }
                Rectangle {
                    visible: row.badge.length > 0
                    anchors { right: parent.right; bottom: parent.bottom; rightMargin: -4; bottomMargin: -2 }
                    width: badgeText.implicitWidth + 6; height: 14; radius: AppRadius.r3
                    color: row.tint
                    Text { textFormat: Text.PlainText; id: badgeText; anchors.centerIn: parent; text: row.badge; font.pixelSize: AppFixedText.mark8; font.bold: true; color: AppTheme.onAccent }
                }
            }
            Column {
                anchors { left: iconBox.right; leftMargin: 12; right: more.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                spacing: 4
                Text { textFormat: Text.PlainText; objectName: "myFileName"; width: parent.width; text: row.fileName; elide: Text.ElideRight; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText }
                Text {
                    textFormat: Text.PlainText
                    objectName: "myFileDetail"
                    width: parent.width
                    text: ChatViewRules.formatFileSize(row.fileSize) + "  ·  " + row.ageText
                    font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.tabLabel
                }
            }
            Text {
                textFormat: Text.PlainText
                id: more
                objectName: "myFileMore" + row.index
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                width: 32; height: 32
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                text: "⋯"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.tabLabel
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        page.chosen = { path: row.filePath, name: row.fileName, size: row.fileSize }
                        actionSheet.visible = true
                    }
                }
            }
        }
    }

    // An action sheet drawn over the page: a title, entries and "取消".
    component Sheet: Rectangle {
        id: sheet
        property string title
        default property alias entries: entryColumn.data
        anchors.fill: parent
        visible: false
        z: 5
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent; onClicked: sheet.visible = false }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
            height: entryColumn.implicitHeight + 16
            radius: AppRadius.r12
            color: AppTheme.card
            MouseArea { anchors.fill: parent }
            Column {
                id: entryColumn
                x: 8; y: 8
                width: parent.width - 16
                Text { textFormat: Text.PlainText; width: parent.width; height: 36; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; text: sheet.title; elide: Text.ElideMiddle; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale); color: AppTheme.tabLabel }
            }
        }
    }
    component SheetEntry: Text {
        textFormat: Text.PlainText
        id: entry
        signal tapped()
        property bool bold: false
        width: parent ? parent.width : 0
        height: 46
        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, bold ? 700 : 400)
        color: AppTheme.titleText
        MouseArea { anchors.fill: parent; onClicked: entry.tapped() }
    }

    Sheet {
        id: sortSheet
        objectName: "myFilesSortSheet"
        title: "排序方式"
        SheetEntry { objectName: "myFilesSortDate"; text: "按时间排序"; bold: filesState.sortKey === "date"; onTapped: { sortSheet.visible = false; filesState.changeSort("date") } }
        SheetEntry { objectName: "myFilesSortName"; text: "按名称排序"; bold: filesState.sortKey === "name"; onTapped: { sortSheet.visible = false; filesState.changeSort("name") } }
        SheetEntry { objectName: "myFilesSortSize"; text: "按大小排序"; bold: filesState.sortKey === "size"; onTapped: { sortSheet.visible = false; filesState.changeSort("size") } }
        SheetEntry { objectName: "myFilesSortCancel"; text: "取消"; onTapped: sortSheet.visible = false }
    }

    Sheet {
        id: actionSheet
        objectName: "myFilesActionSheet"
        title: page.chosen.name
        SheetEntry {
            objectName: "myFilesOpenWith"
            text: "用其他应用打开"
            onTapped: {
                actionSheet.visible = false
                if (filesState.needsOpenConfirmation(page.chosen.name))
                    openConfirm.visible = true
                else
                    MaintenancePages.openWithSystem(page.chosen.path)
            }
        }
        SheetEntry { objectName: "myFilesDelete"; text: "删除"; color: AppTheme.danger; onTapped: { actionSheet.visible = false; deleteConfirm.visible = true } }
        SheetEntry { objectName: "myFilesActionCancel"; text: "取消"; onTapped: actionSheet.visible = false }
    }

    // A modal alert drawn over the page; a tap outside does not close it.
    component Alert: Rectangle {
        id: alert
        property string title
        property string message
        property string confirmText
        property string confirmName
        property string cancelName
        signal confirmed()
        anchors.fill: parent
        visible: false
        z: 6
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 300)
            height: alertColumn.implicitHeight + 24
            radius: AppRadius.r12
            color: AppTheme.card
            Column {
                id: alertColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 10
                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: alert.title; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 700); color: AppTheme.titleText }
                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: alert.message; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.titleText }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 24
                    Text {
                        textFormat: Text.PlainText
                        objectName: alert.cancelName
                        width: 80; height: 36; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        text: "取消"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 700); color: AppTheme.titleText
                        MouseArea { anchors.fill: parent; onClicked: alert.visible = false }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: alert.confirmName
                        width: 80; height: 36; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        text: alert.confirmText; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.danger
                        MouseArea { anchors.fill: parent; onClicked: { alert.visible = false; alert.confirmed() } }
                    }
                }
            }
        }
    }

    Alert {
        id: deleteConfirm
        objectName: "myFilesDeleteConfirm"
        title: "删除文件"
        message: "确定删除「" + page.chosen.name + "」吗？"
        confirmText: "删除"
        confirmName: "myFilesDeleteOk"
        cancelName: "myFilesDeleteCancel"
        onConfirmed: filesState.deleteFile(page.chosen.path)
    }
    // A program or script runs when the system opens it: asked first.
    Alert {
        id: openConfirm
        objectName: "myFilesOpenConfirm"
        title: "打开可执行文件"
        message: "「" + page.chosen.name + "」是程序或脚本，打开后会在电脑上运行。确定打开吗？"
        confirmText: "打开"
        confirmName: "myFilesOpenOk"
        cancelName: "myFilesOpenCancel"
        onConfirmed: MaintenancePages.openWithSystem(page.chosen.path)
    }
}
