import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The in-app message banner across the top of the window: slides in and
// fades in over 350 ms, a tap opens the conversation, a fast upward swipe
// slides it out. What it shows and when it goes are the banner's state.
Item {
    id: view
    objectName: "inAppBanner"
    anchors { left: parent.left; right: parent.right; top: parent.top }
    height: card.height + 8
    visible: InAppMessageBanner.shown
    z: 100

    property real slide: 0   // 0 in place, -1 one banner height above
    opacity: 1 + slide

    transform: Translate { y: view.slide * view.height }

    NumberAnimation {
        id: slideIn
        target: view; property: "slide"; from: -1; to: 0; duration: 350
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    }
    NumberAnimation {
        id: slideOut
        target: view; property: "slide"; from: 0; to: -1; duration: 350
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
        onFinished: InAppMessageBanner.dismiss()
    }

    Connections {
        target: InAppMessageBanner
        function onSerialChanged() { slideOut.stop(); slideIn.restart() }
        function onAnimateOutRequested() { slideIn.stop(); slideOut.restart() }
    }

    Rectangle {
        id: card
        objectName: "inAppBannerCard"
        x: 16; y: 8
        width: parent.width - 32
        height: 72
        radius: AppRadius.r18
        color: AppTheme.card
        border.color: AppTheme.border
        Rectangle { x: card.radius; width: parent.width - 2 * card.radius; height: 2.5; color: AppTheme.accent }

        Row {
            anchors { left: parent.left; leftMargin: 14; right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            spacing: 12
            Item {
                width: 44; height: 44
                AvatarView {
                    anchors.fill: parent
                    name: InAppMessageBanner.title
                    avatarUrl: InAppMessageBanner.avatar
                    size: 44
                    radius: AppRadius.r12
                }
                Rectangle {
                    visible: InAppMessageBanner.official
                    x: parent.width - 14; y: parent.height - 14
                    width: 16; height: 16; radius: width / 2
                    color: AppTheme.success; border.color: AppTheme.card; border.width: 1.5
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "✓"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.mark9 }
                }
            }
            Column {
                width: parent.width - 56
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    objectName: "inAppBannerTitle"
                    width: parent.width
                    text: InAppMessageBanner.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 500)
                    color: AppTheme.titleText
                }
                Row {
                    width: parent.width
                    Text {
                        objectName: "inAppBannerTag"
                        visible: text.length > 0
                        text: InAppMessageBanner.tag
                        textFormat: Text.PlainText
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale, 600)
                        color: AppTheme.danger
                    }
                    Text {
                        objectName: "inAppBannerText"
                        width: parent.width - (InAppMessageBanner.tag.length > 0 ? x : 0)
                        text: InAppMessageBanner.rest
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                        color: AppTheme.bodyText
                    }
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            property real pressY: 0
            property real pressTime: 0
            property bool dragged: false
            onPressed: (mouse) => { pressY = mouse.y; pressTime = Date.now(); dragged = false }
            onPositionChanged: (mouse) => { if (Math.abs(mouse.y - pressY) > 8) dragged = true }
            onReleased: (mouse) => {
                if (!dragged)
                    return
                const seconds = Math.max(0.001, (Date.now() - pressTime) / 1000)
                InAppMessageBanner.dragEnded((mouse.y - pressY) / seconds)
            }
            onClicked: { if (!dragged) InAppMessageBanner.tap() }
        }
    }
}
