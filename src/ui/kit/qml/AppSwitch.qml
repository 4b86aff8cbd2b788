import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// The kit's switch: on is the accent track with the knob at the end, off a
// grey track with the knob at the start, so the state reads at a glance in
// either theme; a switch that cannot be used is drawn in the disabled fill.
Switch {
    id: control

    readonly property color trackColor: !enabled ? AppTheme.disabledFill
                                      : checked ? (down ? AppTheme.accentPressed : AppTheme.accent)
                                      : AppTheme.switchTrackOff

    padding: 0
    spacing: AppSpacing.s8
    hoverEnabled: true

    indicator: Rectangle {
        objectName: "appSwitchTrack"
        implicitWidth: AppSizes.switchWidth
        implicitHeight: AppSizes.switchHeight
        x: control.text === "" ? (control.width - width) / 2 : control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.trackColor
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            objectName: "appSwitchKnob"
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: AppTheme.onAccent
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        visible: control.text !== ""
        text: control.text
        textFormat: Text.PlainText
        font: AppTextStyles.body30
        color: control.enabled ? AppTheme.titleText : AppTheme.disabledText
        verticalAlignment: Text.AlignVCenter
    }
}
