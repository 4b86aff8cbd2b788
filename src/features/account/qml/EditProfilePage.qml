pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Account

// "个人信息": the avatar (a tap replaces it), nickname, gender, region and
// signature, "保存" in the bar. Outcomes are toasts; on narrow layouts a
// successful save closes the page.
Rectangle {
    id: page
    objectName: "editProfilePage"
    color: AppTheme.pageBackground

    // The signed-in user's map and the opener's width class, both given once.
    property var user: ({})
    property bool wideLayout: false
    property EditProfilePageState state: null
    // The profile being edited, read by its keys.
    readonly property var profile: page.state ? page.state.profile : ({})
    Component.onCompleted: state = AccountUi.createEditProfilePageState(page, user, wideLayout)

    Connections {
        target: page.state
        function onToastRequested(text, success) { AppToast.show(text, success ? AppToast.Success : AppToast.Error) }
        function onCloseRequested() { DetailPane.closeDetailPage(page) }
    }

    PageHeader {
        id: header
        title: "个人信息"
        showBack: !page.wideLayout
        onBackRequested: DetailPane.closeDetailPage(page)
    }
    // "保存" in the bar; a spinner while a save or an avatar change runs.
    Item {
        objectName: "editProfileSaveButton"
        anchors { right: parent.right; rightMargin: 8; verticalCenter: header.verticalCenter }
        width: 56; height: 40
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !(page.state && page.state.isBusy)
            text: "保存"
            color: AppTheme.accent
            font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600)
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: page.state !== null && page.state.isBusy
            running: visible
            width: 22; height: 22
            palette.dark: AppTheme.accent
        }
        MouseArea {
            anchors.fill: parent
            enabled: page.state && !page.state.isBusy
            onClicked: page.state.startSaveProfile()
        }
    }

    component FieldRow: Item {
        id: row
        property string label
        property bool divider: true
        default property alias editor: holder.data
        width: parent ? parent.width : 0
        height: 52
        Text {
            textFormat: Text.PlainText
            id: labelText
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: 72
            text: row.label
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
            color: AppTheme.titleText
        }
        Item {
            id: holder
            anchors { left: labelText.right; right: parent.right; rightMargin: 16; top: parent.top; bottom: parent.bottom }
        }
        Rectangle {
            visible: row.divider
            anchors { bottom: parent.bottom; left: parent.left; leftMargin: 16; right: parent.right }
            height: 0.5
            color: AppTheme.divider
        }
    }

    Flickable {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: body.height + 40
        clip: true
        visible: page.state !== null

        Column {
            id: body
            width: page.wideLayout ? Math.min(600, page.width - 32) : page.width - 32
            x: (page.width - width) / 2
            y: 20
            spacing: 16

            Item {
                objectName: "editProfileAvatarBlock"
                width: body.width
                // As tall as the avatar and its hint at any font size.
                height: avatar.height + avatarHint.anchors.topMargin + avatarHint.height
                AvatarView {
                    id: avatar
                    objectName: "editProfileAvatar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 88
                    radius: -1
                    name: page.profile.displayName || ""
                    avatarUrl: page.profile.avatarUrl || ""
                    opacity: page.state && page.state.isBusy ? 0.5 : 1
                    MouseArea {
                        anchors.fill: parent
                        enabled: page.state !== null
                        onClicked: page.state.startChangeAvatar()
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    id: avatarHint
                    objectName: "editProfileAvatarHint"
                    anchors { top: avatar.bottom; topMargin: 2; horizontalCenter: parent.horizontalCenter }
                    text: "点击更换头像"
                    font: AppTextStyles.fontAtScale(11, AppTextStyles.textScale)
                    color: AppTheme.secondaryText
                }
            }

            SettingsCard {
                width: body.width
                FieldRow {
                    label: "昵称"
                    TextField {
                        objectName: "editProfileNameInput"
                        anchors.fill: parent
                        background: null
                        placeholderText: "请输入昵称"
                        placeholderTextColor: AppTheme.placeholderText
                        maximumLength: 30
                        text: page.state ? page.state.displayName : ""
                        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                        color: AppTheme.titleText
                        onTextChanged: if (page.state) page.state.displayName = text
                    }
                }
                FieldRow {
                    label: "性别"
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Repeater {
                            model: page.state ? page.state.genderChoices : []
                            Rectangle {
                                required property var modelData
                                readonly property bool chosen: page.state && page.state.gender === modelData.code
                                objectName: "editProfileGender_" + modelData.code
                                width: 56; height: 30; radius: AppRadius.r15
                                color: chosen ? AppTheme.accent : AppTheme.secondaryFill
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: parent.modelData.label
                                    font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                                    color: parent.chosen ? AppTheme.onAccent : AppTheme.titleText
                                }
                                MouseArea { anchors.fill: parent; onClicked: page.state.gender = parent.modelData.code }
                            }
                        }
                    }
                }
                FieldRow {
                    label: "地区"
                    divider: false
                    Text {
                        textFormat: Text.PlainText
                        anchors { right: regionChevron.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                        text: "中国大陆"
                        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                        color: AppTheme.secondaryText
                    }
                    AppIcon {
                        id: regionChevron
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        name: "chevron"; size: 16; color: AppTheme.placeholderText
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                x: 16
                text: "个性签名"
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
            SettingsCard {
                width: body.width
                Item {
                    width: parent.width
                    height: 52
                    TextField {
                        objectName: "editProfileBioInput"
                        anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                        background: null
                        placeholderText: "写点什么..."
                        placeholderTextColor: AppTheme.placeholderText
                        maximumLength: 100
                        text: page.state ? page.state.bio : ""
                        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                        color: AppTheme.titleText
                        onTextChanged: if (page.state) page.state.bio = text
                    }
                }
            }
        }
    }
}
