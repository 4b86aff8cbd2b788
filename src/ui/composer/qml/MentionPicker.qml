pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Composer
import Quorvane.Kit

// The people to mention above a group chat's input while an "@" is being
// typed. Takes no room when nobody fits the query.
//   members        list of member maps, or a map user id -> member
//   myUserId       left out of the list
//   query          the lower-cased text after "@"
//   canMentionAll  offer "所有人" (owners and admins)
//   selected(userId, name)  "all" / "所有人" for everybody
Rectangle {
    id: root
    objectName: "mentionPicker"

    property alias members: rows.members
    property alias myUserId: rows.myUserId
    property alias query: rows.query
    property alias canMentionAll: rows.canMentionAll

    signal selected(string userId, string name)

    readonly property int rowHeight: 44
    readonly property real nameInset: 12 + 32 + 10

    visible: !rows.isEmpty
    implicitHeight: rows.isEmpty ? 0 : Math.min(180, rows.count * rowHeight)
    height: implicitHeight
    color: AppTheme.card

    MentionPickerModel { id: rows }

    Rectangle {
        z: 1
        width: parent.width
        height: 0.5
        color: AppTheme.secondaryFillPressed
    }

    ListView {
        id: list
        objectName: "mentionList"
        anchors.fill: parent
        clip: true
        model: rows
        boundsBehavior: Flickable.StopAtBounds
        delegate: Item {
            id: row
            required property int index
            required property string userId
            required property string name
            required property string avatarUrl
            required property bool isAll

            objectName: "mentionRow_" + row.userId
            width: list.width
            height: root.rowHeight

            Rectangle {
                id: fallback
                visible: row.isAll || !picture.showsPicture
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 32; height: 32; radius: width / 2
                color: AppTheme.controlBorder
                AppIcon {
                    anchors.centerIn: parent
                    size: 18
                    name: row.isAll ? "persons" : "person"
                    color: AppTheme.onAccent
                }
            }
            NetworkAvatarImage {
                id: picture
                visible: !row.isAll && showsPicture
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 32; height: 32
                radius: AppRadius.r6
                url: row.isAll ? "" : AvatarRules.pictureUrl(row.avatarUrl)
            }
            Text {
                objectName: "mentionName"
                x: root.nameInset
                width: parent.width - x - 12
                anchors.verticalCenter: parent.verticalCenter
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: AppTextSizes.body28
                font.weight: row.isAll ? Font.Medium : Font.Normal
                color: AppTheme.titleText
            }
            Rectangle {
                visible: row.index > 0
                x: root.nameInset
                width: parent.width - x
                height: 0.5
                color: AppTheme.secondaryFillPressed
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.selected(row.userId, row.name)
            }
        }
    }
}
