pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Meetings

// "美颜设置": the camera filter's style and its three levels on a dark
// sheet. Every change is applied to the room at once and stored; the
// stored values show once read (a spinner until then).
Rectangle {
    id: panel
    objectName: "beautyPanel"

    property BeautyPanelState panelState: BeautyPanels.stateFor(panel)

    implicitHeight: column.implicitHeight + 32
    color: AppTheme.stagePanel
    radius: AppRadius.r16
    // Curved top corners only: the lower ones are squared off.
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 16; color: parent.color }
    Component.onDestruction: if (panelState) panelState.close()

    component BeautySlider: Column {
        id: section
        property string label
        property int value
        property string sliderName
        signal moved(real value)
        width: parent ? parent.width : 0
        spacing: 4
        Item {
            width: parent.width; height: 22
            Text { textFormat: Text.PlainText; text: section.label; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale) }
            Text {
                textFormat: Text.PlainText
                anchors.right: parent.right
                text: section.value
                color: AppTheme.accent
                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 600)
            }
        }
        Slider {
            objectName: section.sliderName
            width: parent.width
            from: 0; to: 9; stepSize: 1
            snapMode: Slider.SnapAlways
            value: section.value
            onMoved: section.moved(value)
        }
    }

    Column {
        id: column
        x: 16; y: 8
        width: parent.width - 32
        spacing: 14

        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.secondaryText }

        Row {
            spacing: 8
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "sparkle"; size: 18; color: AppTheme.onAccent }
            Text { textFormat: Text.PlainText; text: "美颜设置"; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600) }
        }

        Item {
            visible: !panel.panelState.loaded
            width: parent.width; height: 200
            BusyIndicator { objectName: "beautyLoading"; anchors.centerIn: parent; running: parent.visible }
        }

        Column {
            visible: panel.panelState.loaded
            width: parent.width
            spacing: 14

            Item {
                width: parent.width; height: 36
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "美颜风格"; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: [{ "style": 0, "label": "光滑" }, { "style": 1, "label": "自然" }]
                        Rectangle {
                            id: styleChip
                            required property var modelData
                            readonly property bool chosen: panel.panelState.style === styleChip.modelData.style
                            objectName: "beautyStyle" + styleChip.modelData.style
                            width: 64; height: 30; radius: AppRadius.r6
                            color: chosen ? AppTheme.accent : AppTheme.stageControl
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: styleChip.modelData.label
                                color: parent.chosen ? AppTheme.onAccent : AppTheme.onMediaSecondaryText
                                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, parent.chosen ? 600 : 400)
                            }
                            TapHandler { onTapped: panel.panelState.chooseStyle(styleChip.modelData.style) }
                        }
                    }
                }
            }

            BeautySlider {
                label: "磨皮"; sliderName: "beautyLevelSlider"
                value: panel.panelState.level
                onMoved: v => panel.panelState.setLevel(v)
            }
            BeautySlider {
                label: "美白"; sliderName: "beautyWhitenessSlider"
                value: panel.panelState.whiteness
                onMoved: v => panel.panelState.setWhiteness(v)
            }
            BeautySlider {
                label: "红润"; sliderName: "beautyRuddySlider"
                value: panel.panelState.ruddy
                onMoved: v => panel.panelState.setRuddy(v)
            }

            Rectangle {
                objectName: "beautyRestoreDefaults"
                width: parent.width; height: 40; radius: AppRadius.r8
                color: restoreTap.pressed ? AppTheme.stageControlPressed : AppTheme.stageControl
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "恢复默认"; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale) }
                TapHandler { id: restoreTap; onTapped: panel.panelState.restoreDefaults() }
            }
        }
    }
}
