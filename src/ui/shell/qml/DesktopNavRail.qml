pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Shell
import Quorvane.Kit

// The 64 px navigation rail: the application mark, the four tabs with their
// badges, the new-instance button and the account avatar with its menu.
Rectangle {
    id: rail
    objectName: "desktopNavRail"

    property int selectedTab: 0
    property int friendRequestCount: 0
    property bool momentsFlag: false
    property string avatarUrl
    signal tabSelected(int index)
    signal newInstanceRequested()
    signal switchAccountRequested()
    signal logoutRequested()

    readonly property color selectedColor: AppTheme.warning
    readonly property color unselectedColor: AppTheme.navUnselected

    width: 64
    color: AppTheme.card

    Rectangle {
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: 0.5
        color: AppTheme.border
    }

    Column {
        id: top
        anchors { top: parent.top; topMargin: 16; horizontalCenter: parent.horizontalCenter }
        spacing: 0
        Item {
            objectName: "railAppMark"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32; height: 32
            AppIcon { anchors.centerIn: parent; name: "bubbles"; filled: true; size: 24; color: rail.selectedColor }
        }
        Item { width: 1; height: 24 }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Repeater {
                model: [{ icon: "chat" }, { icon: "persons" }, { icon: "compass" }, { icon: "person" }]
                Item {
                    id: item
                    required property int index
                    required property var modelData
                    objectName: "railTab" + item.index
                    readonly property bool selected: rail.selectedTab === item.index
                    readonly property bool countShown: item.index === 1 && rail.friendRequestCount >= 1
                    readonly property bool dotShown: item.index === 2 && rail.momentsFlag && !countShown
                    width: 48; height: 48
                    Rectangle {
                        objectName: "railTabBar" + item.index
                        visible: item.selected
                        x: 0; anchors.verticalCenter: parent.verticalCenter
                        width: 3; height: 20; radius: AppRadius.bar
                        color: rail.selectedColor
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        name: item.modelData.icon
                        filled: item.selected
                        size: 24
                        color: item.selected ? rail.selectedColor : rail.unselectedColor
                    }
                    Rectangle {
                        objectName: "railTabCount" + item.index
                        visible: item.countShown
                        anchors { top: parent.top; topMargin: 4; right: parent.right; rightMargin: 4 }
                        height: countText.implicitHeight + 2
                        width: Math.max(16, countText.implicitWidth + 8)
                        radius: AppRadius.r8
                        color: AppTheme.danger
                        Text {
                            textFormat: Text.PlainText
                            id: countText
                            objectName: "railTabCountText" + item.index
                            anchors.centerIn: parent
                            text: BadgeText.of(rail.friendRequestCount)
                            color: AppTheme.onAccent
                            font.pixelSize: AppFixedText.mark10; font.weight: Font.DemiBold
                        }
                    }
                    Rectangle {
                        objectName: "railTabDot" + item.index
                        visible: item.dotShown
                        anchors { top: parent.top; topMargin: 8; right: parent.right; rightMargin: 10 }
                        width: 8; height: 8; radius: width / 2
                        color: AppTheme.danger
                    }
                    MouseArea { anchors.fill: parent; onClicked: rail.tabSelected(item.index) }
                }
            }
        }
    }

    Column {
        anchors { bottom: parent.bottom; bottomMargin: 16; horizontalCenter: parent.horizontalCenter }
        spacing: 12
        Item {
            objectName: "railNewInstance"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36; height: 36
            AppIcon { anchors.centerIn: parent; name: "copy"; size: 20; color: rail.unselectedColor }
            MouseArea { anchors.fill: parent; onClicked: rail.newInstanceRequested() }
        }
        Item {
            id: avatar
            objectName: "railAvatar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32; height: 32

            Component {
                id: defaultAvatar
                Rectangle {
                    radius: AppRadius.r16
                    color: AppTheme.secondaryFill
                    AppIcon { anchors.centerIn: parent; name: "personFilled"; size: 18; color: rail.unselectedColor }
                }
            }
            NetworkAvatarImage {
                anchors.fill: parent
                url: rail.avatarUrl
                radius: AppRadius.r16
                placeholder: defaultAvatar
                errorView: defaultAvatar
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: accountMenu.popup(avatar, avatar.width + 4, -8)
            }
        }
    }

    AppMenu {
        id: accountMenu
        objectName: "accountMenu"
        width: 196
        AppMenuItem {
            objectName: "accountMenuSwitch"
            text: "切换账号"
            iconName: "persons"
            onTriggered: rail.switchAccountRequested()
        }
        AppMenuItem {
            objectName: "accountMenuLogout"
            text: "退出登录"
            iconName: "logout"
            destructive: true
            onTriggered: rail.logoutRequested()
        }
    }
}
