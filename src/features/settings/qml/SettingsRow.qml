import QtQuick
import Quorvane.Kit

// One entry of a settings card, 56 high: the title on the left, a trailing
// text or else a chevron at half opacity on the right, the divider unless
// it is the card's last row. The row fades while pressed.
Item {
    id: row
    property string title
    property color titleColor: AppTheme.titleText
    property string trailingText
    property color trailingColor: AppTheme.secondaryText
    property bool divider: true
    signal tapped()

    width: parent ? parent.width : 0
    height: 56
    opacity: area.pressed ? 0.4 : 1

    Text {
        textFormat: Text.PlainText
        objectName: row.objectName + "Title"
        anchors { left: parent.left; leftMargin: 16; right: trailing.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        text: row.title
        elide: Text.ElideRight
        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
        color: row.titleColor
    }
    Item {
        id: trailing
        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        width: row.trailingText.length > 0 ? trailingLabel.implicitWidth : chevron.width
        height: 20
        Text {
            textFormat: Text.PlainText
            id: trailingLabel
            objectName: row.objectName + "Trailing"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: row.trailingText.length > 0
            text: row.trailingText
            font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
            color: row.trailingColor
        }
        AppIcon {
            id: chevron
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: row.trailingText.length === 0
            opacity: 0.5
            name: "chevron"; size: 16; color: AppTheme.placeholderText
        }
    }
    Rectangle {
        visible: row.divider
        anchors { bottom: parent.bottom; left: parent.left; leftMargin: 16; right: parent.right }
        height: 0.5
        color: AppTheme.divider
    }
    MouseArea { id: area; anchors.fill: parent; onClicked: row.tapped() }
}
