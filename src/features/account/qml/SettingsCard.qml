import QtQuick
import Quorvane.Kit

// The card that groups rows on the account and settings pages: white,
// rounded, the soft shadow, its rows in a column as tall as they need.
Item {
    id: card
    default property alias rows: column.data
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        radius: AppRadius.r18
        color: AppTheme.hairline
    }
    Rectangle {
        id: body
        anchors.fill: parent
        radius: AppRadius.r18
        color: AppTheme.card
        clip: true
        Column {
            id: column
            width: parent.width
        }
    }
}
