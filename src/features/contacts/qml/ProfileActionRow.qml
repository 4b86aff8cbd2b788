import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// One tappable row of a profile's cards: an icon (or a spinner while busy),
// the label with an optional line under it, and a forward chevron.
Rectangle {
    id: row
    property string label
    property string subtitle
    property string icon
    property color iconColor: AppTheme.accent
    property color labelColor: AppTheme.titleText
    property bool busy: false
    property bool chevron: true
    signal tapped()
    height: subtitle === "" ? 52 : 64
    color: tap.pressed ? AppTheme.inputFill : "transparent"
    enabled: !busy

    Item {
        id: iconSlot
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 28; height: 28
        visible: row.icon !== "" || row.busy
        Rectangle {
            anchors.fill: parent; radius: AppRadius.r6; visible: !row.busy
            color: Qt.rgba(row.iconColor.r, row.iconColor.g, row.iconColor.b, 0.1)
        }
        AppIcon { anchors.centerIn: parent; visible: !row.busy; name: row.icon; size: 18; color: row.iconColor }
        BusyIndicator { anchors.fill: parent; visible: row.busy; running: visible }
    }
    Column {
        anchors { left: iconSlot.visible ? iconSlot.right : parent.left; leftMargin: iconSlot.visible ? 12 : 16
                  right: parent.right; rightMargin: 36; verticalCenter: parent.verticalCenter }
        spacing: 2
        Text { textFormat: Text.PlainText; objectName: "actionRowLabel"; text: row.label; font.pixelSize: AppTextSizes.body32; color: row.labelColor }
        Text {
            textFormat: Text.PlainText
            objectName: "actionRowSubtitle"
            visible: row.subtitle !== ""
            width: parent.width
            text: row.subtitle; font.pixelSize: AppTextSizes.small26; color: AppTheme.secondaryText
            elide: Text.ElideRight
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: row.chevron
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        text: "›"; font.pixelSize: AppFixedText.glyph20; color: AppTheme.placeholderText
    }
    TapHandler { id: tap; onTapped: row.tapped() }
}
