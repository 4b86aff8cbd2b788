import QtQuick
import Quorvane.Kit

// One tappable row of an action sheet: an icon and a label, drawn at 40 %
// while pressed. It does not close its sheet: the handler does, then acts.
Item {
    id: row

    property string icon
    property string label
    property color iconColor: AppTheme.titleText
    property color labelColor: AppTheme.titleText
    signal tapped()

    width: parent ? parent.width : implicitWidth
    implicitWidth: content.implicitWidth + ScreenScale.w(40)
    implicitHeight: content.implicitHeight + ScreenScale.h(28)

    Row {
        id: content
        opacity: area.pressed ? 0.4 : 1
        x: ScreenScale.w(20)
        width: row.width - ScreenScale.w(40)
        anchors.verticalCenter: parent.verticalCenter
        spacing: ScreenScale.w(16)
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.icon !== ""
            name: row.icon
            size: ScreenScale.w(22)
            color: row.iconColor
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - (row.icon !== "" ? ScreenScale.w(38) : 0)
            text: row.label
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
            color: row.labelColor
        }
    }
    MouseArea { id: area; anchors.fill: parent; onClicked: row.tapped() }
}
