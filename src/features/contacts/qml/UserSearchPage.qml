pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Contacts

// "添加朋友": search users by ID or nickname on Enter or "搜索", the own ID,
// and the hits; a hit opens its profile, from which a request is sent.
Rectangle {
    id: page
    objectName: "userSearchPage"
    readonly property alias searchState: searchState
    color: AppTheme.pageBackground

    UserSearchPageState {
        id: searchState
        onToastRequested: function(message, type) {
            AppToast.show(message, type === "error" ? AppToast.Error : type === "success" ? AppToast.Success : AppToast.Info)
        }
    }
    Component { id: infoPage; UserInfoPage {} }

    ProfilePageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "添加朋友"
        onBack: DetailPane.closeDetailPage(page)
    }

    Row {
        id: searchBar
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 12 }
        spacing: 8
        TextField {
            id: query
            objectName: "userSearchField"
            width: parent.width - searchButton.width - parent.spacing
            placeholderText: "输入用户ID或昵称搜索"
            maximumLength: 30
            leftPadding: 32
            AppIcon { anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                      name: "search"; size: 16; color: AppTheme.secondaryText }
            onAccepted: searchState.runSearch(text)
        }
        AppButton {
            id: searchButton
            objectName: "userSearchButton"
            text: "搜索"
            enabled: !searchState.searching
            onClicked: searchState.runSearch(query.text)
        }
    }

    Item {
        id: ownLine
        anchors { left: parent.left; right: parent.right; top: searchBar.bottom; topMargin: 8 }
        height: 32
        Text {
            objectName: "userSearchOwnId"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: "我的ID：" + searchState.ownUsername; textFormat: Text.PlainText
            font.pixelSize: AppTextSizes.small26; color: AppTheme.secondaryText
        }
        Text {
            textFormat: Text.PlainText
            objectName: "userSearchMyQrButton"
            readonly property url pageUrl: FeaturePages.urlOf(FeaturePages.MyQrCode)
            visible: String(pageUrl).length > 0
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: "▦"; font.pixelSize: AppFixedText.glyph18; color: AppTheme.accent
            TapHandler {
                onTapped: {
                    const component = Qt.createComponent(parent.pageUrl)
                    const opened = component.status === Component.Ready ? component.createObject(null) : null
                    if (opened)
                        DetailPane.pushDetailPage(page, opened)
                }
            }
        }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: ownLine.bottom; bottom: parent.bottom; margins: 12 }
        radius: AppRadius.r12
        color: AppTheme.card

        BusyIndicator {
            objectName: "userSearchSpinner"
            anchors.centerIn: parent
            visible: searchState.searching
            running: visible
        }
        Column {
            objectName: "userSearchPrompt"
            anchors.centerIn: parent
            visible: !searchState.searching && !searchState.hasSearched
            spacing: 8
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "persons"; size: 48; color: AppTheme.placeholderText }
            Text { textFormat: Text.PlainText; text: "搜索用户ID或昵称"; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.body28 }
        }
        Column {
            objectName: "userSearchNoResults"
            anchors.centerIn: parent
            visible: !searchState.searching && searchState.hasSearched && searchState.results.length === 0
            spacing: 8
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "person"; size: 48; color: AppTheme.placeholderText }
            Text { textFormat: Text.PlainText; text: "未找到相关用户"; color: AppTheme.secondaryText; font.pixelSize: AppTextSizes.body28 }
        }
        ListView {
            id: hits
            objectName: "userSearchResults"
            anchors.fill: parent
            clip: true
            visible: !searchState.searching && searchState.results.length > 0
            model: searchState.results
            delegate: Rectangle {
                id: hit
                required property var modelData
                required property int index
                width: ListView.view ? ListView.view.width : 0; height: 64
                color: hitTap.pressed ? AppTheme.inputFill : "transparent"
                AvatarView {
                    id: hitAvatar
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    size: 44; radius: AppRadius.r6
                    name: hit.modelData.name
                    avatarUrl: hit.modelData.avatar
                }
                Column {
                    anchors { left: hitAvatar.right; leftMargin: 12; right: parent.right; rightMargin: 32; verticalCenter: parent.verticalCenter }
                    Text { width: parent.width; text: hit.modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight
                           font.pixelSize: AppTextSizes.body32; color: AppTheme.titleText }
                    Text { width: parent.width; text: hit.modelData.idLine; textFormat: Text.PlainText; elide: Text.ElideRight
                           font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText }
                }
                Text { textFormat: Text.PlainText; anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                       text: "›"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.placeholderText }
                Rectangle {
                    visible: hit.index < hits.count - 1
                    anchors { left: hitAvatar.right; leftMargin: 12; right: parent.right; bottom: parent.bottom }
                    height: 1; color: AppTheme.divider
                }
                TapHandler {
                    id: hitTap
                    onTapped: DetailPane.pushDetailPage(page, infoPage.createObject(null, { user: hit.modelData.user }))
                }
            }
        }
    }
}
