import QtQuick
import Quorvane.Kit

// A white card with curved corners and the soft shadow around a column of
// rows.
Item {
    id: card
    default property alias rows: column.data
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        radius: AppRadius.r14
        color: AppTheme.hairline
    }
    Rectangle {
        anchors.fill: parent
        radius: AppRadius.r14
        color: AppTheme.card
        clip: true
        Column {
            id: column
            width: parent.width
        }
    }
}
