import QtQuick
import Quorvane.Kit

// One row of a details card: the label taking the free width, then the
// value if any, the trailing control if any and a chevron unless switched
// off; the whole row taps. A thin divider follows unless it is the last row
// of its card.
Item {
    id: row
    property string label
    property string value
    property bool chevron: true
    property bool divider: true
    default property alias trailing: trailingRow.data
    signal tapped()

    width: parent ? parent.width : 0
    height: 54

    Rectangle {
        anchors.fill: parent
        color: tap.pressed ? AppTheme.secondaryFill : "transparent"
    }
    Text {
        anchors { left: parent.left; leftMargin: 16; right: valueText.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: AppTextSizes.body30
        color: AppTheme.titleText
    }
    Text {
        id: valueText
        objectName: row.objectName !== "" ? row.objectName + "Value" : ""
        anchors { right: trailingRow.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: Math.min(implicitWidth, row.width * 0.5)
        text: row.value
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: AppTextSizes.body28
        color: AppTheme.secondaryText
    }
    Row {
        id: trailingRow
        anchors { right: chevronText.left; rightMargin: chevronText.visible ? 6 : 0; verticalCenter: parent.verticalCenter }
        spacing: 8
    }
    Text {
        textFormat: Text.PlainText
        id: chevronText
        anchors { right: parent.right; rightMargin: row.chevron ? 16 : 10; verticalCenter: parent.verticalCenter }
        visible: row.chevron
        width: visible ? implicitWidth : 0
        text: "›"
        font.pixelSize: AppFixedText.glyph18
        color: AppTheme.secondaryText
    }
    Rectangle {
        visible: row.divider
        anchors { left: parent.left; leftMargin: 16; right: parent.right; bottom: parent.bottom }
        height: 1
        color: AppTheme.divider
    }
    TapHandler {
        id: tap
        onTapped: row.tapped()
    }
}
