import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Settings

// "字号设置": three sample bubbles, the slider of five stops and their
// names. Every change is kept and applies to the whole app at once (in the
// first run after consent from the next start); the bubbles show it always.
Rectangle {
    id: page
    objectName: "fontSizePage"
    color: AppTheme.pageBackground

    readonly property FontSizePageState state: SettingsUi.createFontSizePageState(page)
    readonly property real currentScale: page.state.current

    component FontPreviewBubble: Item {
        id: bubble
        property string text
        property bool own: false
        // The page's own preview: the chosen scale, also where the root view
        // keeps the app's text at 1 until the next start (the first run after
        // consent), so that a choice never looks as if it did nothing.
        property real textScale: 1
        width: parent ? parent.width : 0
        height: box.height
        Rectangle {
            id: box
            x: bubble.own ? bubble.width - width : 0
            width: Math.min(240, label.implicitWidth + 28)
            height: label.implicitHeight + 20
            radius: AppRadius.r14
            color: bubble.own ? AppTheme.accentSoft : AppTheme.inputFill
            Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            // The small corner on the speaker's side.
            Rectangle {
                width: 14; height: 14
                x: bubble.own ? parent.width - width : 0
                radius: AppRadius.r4
                color: parent.color
            }
            Text {
                textFormat: Text.PlainText
                id: label
                objectName: "fontPreviewText"
                x: 14; y: 10
                width: Math.min(implicitWidth, 240 - 28)
                wrapMode: Text.Wrap
                text: bubble.text
                lineHeight: 1.4
                font: AppTextStyles.fontAtScale(16, bubble.textScale)
                color: AppTheme.titleText
            }
        }
    }

    SettingsPageHeader { id: header; title: "字号设置" }

    Rectangle {
        id: previewCard
        anchors { top: header.bottom; topMargin: 16; left: parent.left; leftMargin: 16; right: parent.right; rightMargin: 16; bottom: panel.top; bottomMargin: 16 }
        radius: AppRadius.r16
        color: AppTheme.card
        Column {
            anchors { left: parent.left; right: parent.right; margins: 16; verticalCenter: parent.verticalCenter }
            spacing: 20
            FontPreviewBubble { text: "你好，今天天气不错！"; textScale: page.currentScale }
            FontPreviewBubble { text: "是啊，一起出去走走吧"; own: true; textScale: page.currentScale }
            FontPreviewBubble { text: "好的，下午三点见！"; textScale: page.currentScale }
        }
    }

    Rectangle {
        id: panel
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 170
        color: AppTheme.card
        radius: AppRadius.r18
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 18; color: AppTheme.card }

        Column {
            anchors { fill: parent; margins: 20 }
            spacing: 12
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "拖动滑块调整字体大小"
                font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }
            Row {
                width: parent.width
                spacing: 10
                Text { textFormat: Text.PlainText; id: smallA; anchors.verticalCenter: parent.verticalCenter; text: "A"; font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, 500); color: AppTheme.secondaryText }
                Slider {
                    id: slider
                    objectName: "fontSizeSlider"
                    width: parent.width - smallA.width - bigA.width - 20
                    from: 0.85
                    to: 1.5
                    stepSize: (1.5 - 0.85) / 4
                    snapMode: Slider.SnapAlways
                    value: page.currentScale
                    onMoved: {
                        page.state.onSliderChanged(value)
                        value = Qt.binding(function() { return page.currentScale })
                    }
                    // For a test's hand: a move to a value, as a drag ends there.
                    function moveTo(text) {
                        slider.value = Number(text)
                        slider.moved()
                    }
                }
                Text { textFormat: Text.PlainText; id: bigA; anchors.verticalCenter: parent.verticalCenter; text: "A"; font: AppTextStyles.fontAtScale(20, AppTextStyles.textScale, 600); color: AppTheme.secondaryText }
            }
            Row {
                width: parent.width
                Repeater {
                    model: page.state.choices
                    delegate: Text {
                        textFormat: Text.PlainText
                        required property var modelData
                        required property int index
                        readonly property bool chosen: Math.abs(modelData.scale - page.currentScale) < 1e-9
                        objectName: "fontSizeLabel" + index
                        width: parent.width / 5
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.label
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, chosen ? 600 : 400)
                        color: chosen ? AppTheme.accent : AppTheme.secondaryText
                        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
                    }
                }
            }
        }
    }
}
