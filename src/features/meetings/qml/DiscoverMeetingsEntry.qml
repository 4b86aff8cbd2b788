import QtQuick
import Quorvane.Kit
import Quorvane.Meetings

// The discover tab's "会议" entry until the discover page itself is in
// place: it opens the lobby, in the pane on wide windows (embedded there),
// pushed otherwise; while youth mode is on it says so instead.
Rectangle {
    id: tab
    objectName: "discoverMeetingsEntryPage"
    color: "#F5F6FA"
    readonly property real windowWidth: Window.width

    Text {
        x: 20; y: 20
        text: "发现"
        font.pixelSize: 20; font.weight: Font.DemiBold
        color: "#1C1E2B"
    }
    Rectangle {
        objectName: "discoverMeetingsCard"
        x: 16; y: 64
        width: Math.min(tab.width - 32, 480); height: 72
        radius: 14
        color: "white"
        Row {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 12; color: "#1A6DFF"
                Text { anchors.centerIn: parent; text: "📹"; font.pixelSize: 20 }
            }
            Text { anchors.verticalCenter: parent.verticalCenter; text: "会议"; font.pixelSize: 16; color: "#1C1E2B" }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (YouthModeService.enabled) {
                    AppToast.show("青少年模式下无法使用该功能", AppToast.Warning)
                    return
                }
                const url = FeaturePages.pageUrl("meetingLobby")
                const component = url.toString() !== "" ? Qt.createComponent(url) : null
                if (component === null || component.status !== Component.Ready)
                    return
                const wide = LayoutModes.isWide(tab.windowWidth)
                DetailPane.pushDetailPage(tab, component.createObject(null, { embedded: wide }))
            }
        }
    }
}
