import QtQuick
import Quorvane.Kit

// One row of the login page's saved-account picker.
Rectangle {
    id: tile

    // {userId, username, displayName, avatarUrl}
    property var account: ({})
    readonly property bool hovered: hover.hovered
    readonly property string shownName: (tile.account.displayName || "") !== ""
                                         ? tile.account.displayName : (tile.account.username || "")
    readonly property bool showsUsernameLine: (tile.account.displayName || "") !== ""

    signal tapped()
    signal removeRequested()

    implicitHeight: 64
    color: tile.hovered ? AppTheme.groupedBackground : AppTheme.card

    HoverHandler { id: hover }
    TapHandler { onTapped: tile.tapped() }

    Rectangle {
        id: avatarBox
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40; radius: 8
        clip: true
        color: AppTheme.secondaryFill
        Text {
            anchors.centerIn: parent
            visible: avatar.status !== Image.Ready
            text: "\uD83D\uDC64"
            textFormat: Text.PlainText
            font.pixelSize: 20
            color: AppTheme.secondaryText
        }
        Image {
            id: avatar
            objectName: "accountAvatar"
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            source: AvatarRules.pictureUrl(tile.account.avatarUrl || "")
        }
    }

    Column {
        anchors.left: avatarBox.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "accountName"
            width: parent.width
            text: tile.shownName
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: 15
            color: AppTheme.titleText
        }
        Text {
            objectName: "accountUsername"
            visible: tile.showsUsernameLine
            width: parent.width
            text: tile.account.username || ""
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: 12
            color: AppTheme.secondaryText
        }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 28; height: 28
        Text {
            objectName: "accountChevron"
            anchors.centerIn: parent
            visible: !tile.hovered
            text: "\u203A"
            textFormat: Text.PlainText
            font.pixelSize: 20
            color: AppTheme.secondaryText
        }
        Rectangle {
            objectName: "accountRemove"
            anchors.fill: parent
            visible: tile.hovered
            radius: 14
            color: AppTheme.dangerTint
            Text { anchors.centerIn: parent; text: "\u2715"; textFormat: Text.PlainText; font.pixelSize: 12; color: AppTheme.danger }
            MouseArea { anchors.fill: parent; onClicked: tile.removeRequested() }
        }
    }
}
