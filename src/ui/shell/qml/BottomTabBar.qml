pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The narrow layout's four tabs with their badges: a dot on 联系人 for
// pending friend requests, a count on 发现 for unread moments.
Rectangle {
    id: bar
    objectName: "bottomTabBar"

    property int currentTab: 0
    property int friendRequestCount: 0
    property int momentsUnreadCount: 0
    signal tapped(int index)

    readonly property color selectedColor: AppTheme.warning
    readonly property color unselectedColor: AppTheme.navUnselected

    height: 56 * ScreenScale.heightFactor
    color: AppTheme.barBackground

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 0.33
        color: AppTheme.barEdge
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: [
                { label: "消息", icon: "chat" },
                { label: "联系人", icon: "persons" },
                { label: "发现", icon: "compass" },
                { label: "我", icon: "person" }
            ]
            Item {
                id: tab
                required property int index
                required property var modelData
                objectName: "bottomTab" + tab.index
                readonly property bool selected: bar.currentTab === tab.index
                readonly property bool dotShown: tab.index === 1 && bar.friendRequestCount >= 1
                readonly property bool countShown: tab.index === 2 && bar.momentsUnreadCount >= 1
                width: bar.width / 4
                height: bar.height

                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    AppIcon {
                        id: tabIcon
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tab.modelData.icon
                        filled: tab.selected
                        size: 24
                        color: tab.selected ? bar.selectedColor : bar.unselectedColor

                        Rectangle {
                            objectName: "bottomTabDot" + tab.index
                            visible: opacity > 0
                            opacity: tab.dotShown ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 500 } }
                            width: 8; height: 8; radius: width / 2
                            color: AppTheme.unreadBadge
                            x: parent.width - 4; y: -4
                        }
                        Rectangle {
                            objectName: "bottomTabCount" + tab.index
                            visible: opacity > 0
                            opacity: tab.countShown ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 500 } }
                            height: countText.implicitHeight + 4
                            width: Math.max(height, countText.implicitWidth + 8)
                            radius: height / 2
                            color: AppTheme.unreadBadge
                            x: parent.width - width + 8; y: -6
                            Text {
                                textFormat: Text.PlainText
                                id: countText
                                objectName: "bottomTabCountText" + tab.index
                                anchors.centerIn: parent
                                text: BadgeText.of(bar.momentsUnreadCount)
                                color: AppTheme.onAccent
                                font.pixelSize: AppFixedText.mark10
                                lineHeight: 1.1
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.modelData.label
                        font.pixelSize: AppTextSizes.caption22
                        color: tab.selected ? bar.selectedColor : bar.unselectedColor
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: bar.tapped(tab.index) }
            }
        }
    }
}
