pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Kit

// One kind of device: the header (icon and title), then either
// "未检测到设备" or one row per device in the list's order, the selected
// one marked. A row's press hands its id to chosen(); the owner decides
// whether that switches the device (the picker) or only saves it (the page).
Column {
    id: section

    property string title
    property string icon
    property var devices: []
    property string selectedId
    // Names the rows for tests and the probe: <rowPrefix>_<index>.
    property string rowPrefix
    property color idleColor: "transparent"
    property bool animated: true
    signal chosen(string deviceId)

    spacing: 4

    Row {
        spacing: 8
        height: 36
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 28; height: 28; radius: AppRadius.r4
            color: AppTheme.accentSoft
            AppIcon { anchors.centerIn: parent; name: section.icon; size: 15; color: AppTheme.accent }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: section.title
            font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 600)
            color: AppTheme.bodyText
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: section.rowPrefix + "_empty"
        visible: section.devices.length === 0
        leftPadding: 4
        text: "未检测到设备"
        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
        color: AppTheme.secondaryText
        height: 32
        verticalAlignment: Text.AlignVCenter
    }

    Repeater {
        model: section.devices
        AvDeviceRow {
            required property var modelData
            required property int index
            objectName: section.rowPrefix + "_" + index
            width: section.width
            label: modelData.name || ""
            selected: (modelData.id || "") === section.selectedId && section.selectedId.length > 0
            idleColor: section.idleColor
            animated: section.animated
            onTapped: section.chosen(modelData.id || "")
        }
    }
}
