pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// "选择通话方式": 语音通话 (0) or 视频通话 (1), and 取消. A choice closes the
// sheet first and then says which (picked); 取消 only closes it. Where it
// stands is the user's to set. The sheet and its actions are named after
// namePrefix (prefix, prefix + "Voice", "Video", "Cancel"), so that two
// pages' sheets are told apart.
Popup {
    id: sheet
    property string namePrefix: "callSheet"
    objectName: namePrefix
    signal picked(int callType)
    modal: true
    width: 320
    padding: 0
    background: Rectangle { radius: 14; color: AppTheme.card }

    function choose(callType) {
        sheet.close()
        if (callType >= 0)
            sheet.picked(callType)
    }

    Column {
        Text {
            textFormat: Text.PlainText
            width: parent.width
            height: 44
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: "选择通话方式"
            font.pixelSize: 13
            color: AppTheme.secondaryText
        }
        Repeater {
            model: [{ name: sheet.namePrefix + "Voice", label: "语音通话", icon: "microphone", type: 0 },
                    { name: sheet.namePrefix + "Video", label: "视频通话", icon: "camera", type: 1 },
                    { name: sheet.namePrefix + "Cancel", label: "取消", icon: "", type: -1 }]
            delegate: Rectangle {
                id: action
                required property var modelData
                objectName: action.modelData.name
                width: 320
                height: 48
                color: "transparent"
                Rectangle { width: parent.width; height: 0.5; color: AppTheme.secondaryFillPressed }
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: action.modelData.icon !== ""
                        name: action.modelData.icon; size: 18; color: AppTheme.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: action.modelData.label
                        font.pixelSize: 16
                        font.weight: action.modelData.type < 0 ? Font.DemiBold : Font.Normal
                        color: action.modelData.type < 0 ? AppTheme.titleText : AppTheme.accent
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sheet.choose(action.modelData.type)
                }
            }
        }
    }
}
