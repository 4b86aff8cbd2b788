import QtQuick
import Quorvane.Kit

// One row of the group info cards: an icon on a small grey square, the
// title with an optional subtitle under it, an optional grey value, then
// the given trailing part or a chevron. "text" sums the row up (title,
// subtitle and value) for readers of the row.
Item {
    id: row
    property string icon
    // An icon of the set instead of the glyph.
    property string iconName
    property color iconColor: AppTheme.bodyText
    property color iconBackground: AppTheme.secondaryFill
    property string title
    property string subtitle
    property int subtitleLines: 1
    property string value
    property bool chevron: true
    property bool tappable: true
    default property alias trailing: trailingRow.data
    readonly property string text: title + (subtitle.length > 0 ? "  " + subtitle : "")
                                   + (value.length > 0 ? "  " + value : "")
    signal tapped()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(52, texts.implicitHeight + 20)
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        color: tap.pressed && row.tappable ? AppTheme.secondaryFill : "transparent"
    }
    Rectangle {
        id: iconSquare
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        width: 30; height: 30; radius: AppRadius.r8
        color: row.iconBackground
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: row.iconName === ""
            text: row.icon; color: row.iconColor; font.pixelSize: AppTextSizes.body30
        }
        AppIcon {
            anchors.centerIn: parent
            visible: row.iconName !== ""
            name: row.iconName; color: row.iconColor; size: 16
        }
    }
    Column {
        id: texts
        anchors { left: iconSquare.right; leftMargin: 12; right: valueText.left; rightMargin: 8
                  verticalCenter: parent.verticalCenter }
        spacing: 2
        Text {
            width: parent.width
            text: row.title; textFormat: Text.PlainText; elide: Text.ElideRight
            font.pixelSize: AppTextSizes.body30; color: AppTheme.titleText
        }
        Text {
            objectName: "rowSubtitle"
            visible: row.subtitle.length > 0
            width: parent.width
            text: row.subtitle; textFormat: Text.PlainText
            wrapMode: Text.Wrap; maximumLineCount: row.subtitleLines; elide: Text.ElideRight
            font.pixelSize: AppTextSizes.caption24; color: AppTheme.secondaryText
        }
    }
    Text {
        id: valueText
        objectName: "rowValue"
        anchors { right: trailingRow.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
        width: Math.min(implicitWidth, row.width * 0.45)
        text: row.value; textFormat: Text.PlainText; elide: Text.ElideRight
        font.pixelSize: AppTextSizes.body28; color: AppTheme.secondaryText
    }
    Row {
        id: trailingRow
        anchors { right: chevronMark.visible ? chevronMark.left : parent.right; rightMargin: chevronMark.visible ? 4 : 12
                  verticalCenter: parent.verticalCenter }
        spacing: 4
    }
    Text {
        textFormat: Text.PlainText
        id: chevronMark
        visible: row.chevron
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        text: "›"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.placeholderText
    }
    TapHandler { id: tap; enabled: row.tappable; onTapped: row.tapped() }
}
