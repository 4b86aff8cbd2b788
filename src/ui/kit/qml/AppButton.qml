import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// The one button of every page, in four kinds:
// - "primary": the action a screen or dialog is for (发送, 确定, 创建),
//   white on the accent;
// - "destructive": an action that deletes or ends something, white on
//   the danger colour;
// - "secondary": any other action (取消, 添加), on a quiet fill;
// - "icon": a square button showing a shell icon (iconName) or, while the
//   icon set lacks one, a short glyph (text).
// Another kind with an iconName shows the icon before its label.
// A button that cannot be used is drawn in the disabled fill, whatever its
// kind, so that an enabled primary button never looks disabled. A `flat`
// button is a text button: no fill until the pointer is on it, its label
// in the kind's colour (accent, danger, or the title colour). An `outlined`
// button is a quieter form of its kind: the card's fill, the label and a thin
// border in the kind's colour.
Button {
    id: control

    property string kind: "secondary"
    property string iconName
    // A spinner in place of the label while the action runs.
    property bool busy: false
    property bool outlined: false

    readonly property bool filled: !flat && !outlined && (kind === "primary" || kind === "destructive")
    readonly property color fillColor: {
        if (!enabled)
            return flat || kind === "icon" ? "transparent" : AppTheme.disabledFill
        if (flat || kind === "icon")
            return down ? AppTheme.secondaryFillPressed : hovered ? AppTheme.secondaryFill : "transparent"
        if (outlined)
            return down ? AppTheme.secondaryFillPressed : AppTheme.card
        if (kind === "primary")
            return down ? AppTheme.accentPressed : AppTheme.accent
        if (kind === "destructive")
            return down ? AppTheme.dangerPressed : AppTheme.danger
        return down ? AppTheme.secondaryFillPressed : AppTheme.secondaryFill
    }
    readonly property color labelColor: !enabled ? AppTheme.disabledText
                                      : filled ? AppTheme.onAccent
                                      : kind === "primary" ? AppTheme.accent
                                      : kind === "destructive" ? AppTheme.danger
                                      : AppTheme.titleText

    font: AppTextStyles.bodyMedium30
    implicitHeight: kind === "icon" ? AppSizes.iconButton : AppSizes.button
    implicitWidth: kind === "icon" ? AppSizes.iconButton
                                   : Math.max(72, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: kind === "icon" ? 0 : AppSpacing.s16
    rightPadding: kind === "icon" ? 0 : AppSpacing.s16
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true

    // Measured outside the content item, which holds no ids so that it
    // can be made late.
    TextMetrics {
        id: labelMetrics
        font: control.font
        text: control.text
    }

    readonly property bool leadingIcon: kind !== "icon" && iconName !== ""
    readonly property real leadingIconWidth: leadingIcon ? AppSizes.leadingIcon + AppSpacing.s4 : 0

    contentItem: Item {
        implicitWidth: control.kind === "icon" ? AppSizes.icon
                                               : Math.ceil(labelMetrics.advanceWidth) + control.leadingIconWidth
        implicitHeight: Math.max(Math.ceil(labelMetrics.height), control.leadingIcon ? AppSizes.leadingIcon : 0)
        Row {
            anchors.centerIn: parent
            spacing: AppSpacing.s4
            visible: !control.busy && !(control.kind === "icon" && control.iconName !== "")
            AppIcon {
                objectName: "appButtonLeadingIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.leadingIcon
                name: control.leadingIcon ? control.iconName : ""
                size: AppSizes.leadingIcon
                color: control.labelColor
            }
            Text {
                objectName: "appButtonLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.parent.width - control.leadingIconWidth)
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: control.labelColor
                elide: Text.ElideRight
            }
        }
        AppIcon {
            anchors.centerIn: parent
            visible: !control.busy && control.kind === "icon" && control.iconName !== ""
            name: control.iconName
            size: AppSizes.icon
            color: control.enabled ? AppTheme.titleText : AppTheme.disabledText
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: control.busy
            running: visible
            width: 20; height: 20
            palette.dark: control.labelColor
        }
    }
    background: Rectangle {
        objectName: "appButtonBackground"
        implicitWidth: control.implicitWidth
        implicitHeight: control.implicitHeight
        radius: control.kind === "icon" ? height / 2 : AppRadius.r8
        color: control.fillColor
        border.width: control.visualFocus ? 2 : control.outlined ? 1 : 0
        border.color: control.visualFocus ? (control.filled ? AppTheme.onAccent : AppTheme.accent)
                                          : Qt.rgba(control.labelColor.r, control.labelColor.g, control.labelColor.b, 0.3)
    }
}
