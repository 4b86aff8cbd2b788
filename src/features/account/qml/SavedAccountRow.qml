import QtQuick
import Quorvane.Kit

// One saved account: avatar, name lines, and on hover a clear button in
// place of the chevron.
Item {
    id: row
    property var account: ({})
    property bool hovered: hover.containsMouse
    signal tapped()
    signal removeRequested()

    objectName: "savedAccountRow_" + (account.userId || "")
    height: 60

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.tapped()
    }

    Rectangle {
        id: avatar
        x: 14
        width: 36; height: 36; radius: 8
        anchors.verticalCenter: parent.verticalCenter
        color: "#E5E7EB"
        clip: true
        Text { anchors.centerIn: parent; text: "👤"; font.pixelSize: 18; visible: picture.status !== Image.Ready }
        Image {
            id: picture
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            // No request at all without a web address.
            source: AvatarRules.pictureUrl(row.account.avatarUrl || "")
            asynchronous: true
        }
    }

    Column {
        anchors { left: avatar.right; leftMargin: 12; right: trailing.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 2
        Text {
            objectName: "savedAccountTitle"
            width: parent.width
            text: row.account.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: AppTextStyles.font(15, 500)
            color: "#1C1E2B"
        }
        Text {
            width: parent.width
            visible: (row.account.displayName || "").length > 0
            text: row.account.username || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: AppTextStyles.font(12)
            color: "#8A8F9C"
        }
    }

    Item {
        id: trailing
        width: 28; height: 28
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        Text { anchors.centerIn: parent; visible: !row.hovered; text: "›"; font.pixelSize: 20; color: "#B8BECB" }
        Rectangle {
            objectName: "savedAccountRemove_" + (row.account.userId || "")
            anchors.fill: parent
            radius: 14
            visible: row.hovered
            color: "#EEF0F4"
            Text { anchors.centerIn: parent; text: "✕"; font.pixelSize: 12; color: "#6B7280" }
            MouseArea { anchors.fill: parent; onClicked: row.removeRequested() }
        }
    }
}
