import QtQuick
import Quorvane.Kit

// One row of the global search's results: a section header, or a card for a
// contact, a group or a message. Texts come as escaped styled text from the
// page state; the names and contents others wrote are never read as markup.
Item {
    id: row
    objectName: kind === "header" ? "searchSection_" + key : "searchHit_" + key

    property string key
    property string kind
    property string title
    property string titleMarkup
    property string subtitleMarkup
    property string avatar
    property string avatarLetter
    property string senderLine
    property string previewMarkup
    property string timeLabel
    property bool wide: false

    signal activated()

    implicitHeight: kind === "header" ? 36 : card.implicitHeight + 8

    Text {
        visible: row.kind === "header"
        anchors { left: parent.left; leftMargin: 16; bottom: parent.bottom; bottomMargin: 6 }
        text: row.title
        textFormat: Text.PlainText
        font.pixelSize: AppTextSizes.small26; font.weight: Font.DemiBold
        color: AppTheme.secondaryText
    }

    Rectangle {
        id: card
        visible: row.kind !== "header"
        anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12; verticalCenter: parent.verticalCenter }
        implicitHeight: Math.max(64, column.implicitHeight + 24)
        radius: AppRadius.r12
        color: row.wide && hover.containsMouse ? AppTheme.pageBackground : AppTheme.card
        border.color: row.wide && hover.containsMouse ? AppTheme.accentBorder : AppTheme.divider
        Behavior on color { ColorAnimation { duration: 200 } }

        AvatarView {
            id: avatarView
            anchors { left: parent.left; leftMargin: 12; top: parent.top; topMargin: 12 }
            size: 40
            radius: AppRadius.r8
            name: row.avatarLetter
            avatarUrl: row.avatar
        }

        Column {
            id: column
            anchors { left: avatarView.right; leftMargin: 12; right: trailing.left; rightMargin: 8; top: parent.top; topMargin: 12 }
            spacing: 4
            Text {
                objectName: "searchHitTitle"
                width: parent.width
                text: row.kind === "message" ? row.title : row.titleMarkup
                textFormat: row.kind === "message" ? Text.PlainText : Text.StyledText
                maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight
                font.pixelSize: AppTextSizes.body30
                color: AppTheme.titleText
            }
            Text {
                objectName: "searchHitSender"
                visible: row.kind === "message" && row.senderLine !== ""
                width: parent.width
                text: row.senderLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: AppTextSizes.caption24
                color: AppTheme.secondaryText
            }
            Text {
                objectName: row.kind === "message" ? "searchHitPreview" : "searchHitSubtitle"
                visible: text !== ""
                width: parent.width
                text: row.kind === "message" ? row.previewMarkup : row.subtitleMarkup
                textFormat: Text.StyledText
                maximumLineCount: row.kind === "message" ? 4 : 2
                wrapMode: Text.Wrap; elide: Text.ElideRight
                font.pixelSize: AppTextSizes.small26
                color: AppTheme.bodyText
            }
        }

        Row {
            id: trailing
            anchors { right: parent.right; rightMargin: 12; top: parent.top; topMargin: 14 }
            spacing: 6
            visible: row.kind === "message"
            width: visible ? implicitWidth : 0
            Text { text: row.timeLabel; textFormat: Text.PlainText; font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText }
            Text { textFormat: Text.PlainText; text: "›"; font.pixelSize: AppFixedText.glyph16; color: AppTheme.placeholderText }
        }

        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: row.wide
            cursorShape: row.wide ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: row.activated()
        }
    }
}
