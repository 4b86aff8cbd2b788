import QtQuick
import QtQuick.Templates as T
import Quorvane.Kit

// The toast overlay: one white pill under the page titles, scaled and faded in over
// 350 ms; an upward flick runs the entrance backwards and dismisses it.
Item {
    id: overlay
    objectName: "appToastOverlay"

    property int shownGeneration: -1
    // Every page has its title in a header band along the top of its pane,
    // at most this tall: the toast stands below it, where it hides no title.
    readonly property real pageHeaderBand: 56
    // A dialog or sheet open over the pages has its own title along its
    // top: one that begins where the toast would stand pushes the toast
    // below its header band.
    readonly property real clearOfTitles: {
        let bottom = overlay.pageHeaderBand
        const layer = box.parent
        if (!layer)
            return bottom
        const reach = overlay.pageHeaderBand + 12 * ScreenScale.heightFactor + box.height
        for (let i = 0; i < layer.children.length; ++i) {
            const item = layer.children[i]
            // Dimmers lie at the window's top and carry no title.
            if (item === box || !item.visible || item.opacity <= 0 || item.y <= 0 || item.y >= reach)
                continue
            bottom = Math.max(bottom, item.y + overlay.pageHeaderBand)
        }
        return bottom
    }

    Rectangle {
        id: box
        objectName: "appToast"
        // Over the popups' layer: a toast said from a dialog shows above the
        // dialog and its dimmer, not under them.
        parent: T.Overlay.overlay
        z: 1000
        visible: AppToast.showing || exit.running
        anchors.horizontalCenter: parent.horizontalCenter
        y: overlay.clearOfTitles + 12 * ScreenScale.heightFactor + slide
        width: Math.min(row.implicitWidth + 2 * AppSpacing.s20, 320)
        height: row.implicitHeight + 2 * AppSpacing.s12
        radius: Math.min(height / 2, AppRadius.pill)
        color: AppTheme.card
        transformOrigin: Item.Center

        property real slide: 0

        // The floating shadow, approximated by two faint rings.
        Rectangle {
            anchors.fill: parent; anchors.margins: -2; anchors.topMargin: 2; anchors.bottomMargin: -8
            z: -1; radius: parent.radius + 2; color: AppTheme.hoverTint
        }
        Rectangle {
            anchors.fill: parent; anchors.topMargin: 3; anchors.bottomMargin: -4
            z: -1; radius: parent.radius; color: AppTheme.pressTint
        }

        Row {
            id: row
            anchors.centerIn: parent
            spacing: AppSpacing.s8

            Rectangle {
                width: 18; height: 18; radius: 9
                anchors.verticalCenter: parent.verticalCenter
                color: AppToast.iconColor(AppToast.type)
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    color: AppTheme.onAccent
                    font.pixelSize: 12; font.bold: true
                    text: AppToast.type === AppToast.Success ? "✓" : (AppToast.type === AppToast.Info ? "i" : "!")
                }
            }
            Text {
                id: message
                objectName: "appToastText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 320 - 2 * AppSpacing.s20 - 18 - AppSpacing.s8)
                text: AppToast.message
                textFormat: Text.PlainText
                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 500)
                color: AppTheme.titleText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        // The upward flick, watched without taking the press: a drag
        // handler here took every press on the toast, and a row or button
        // under a toast could not be clicked while it showed.
        PointHandler {
            id: flick
            property real lastVelocity: 0
            onPointChanged: if (active) lastVelocity = point.velocity.y
            onActiveChanged: {
                if (active) {
                    lastVelocity = 0
                } else if (AppToast.dragEnded(lastVelocity)) {
                    overlay.shownGeneration = AppToast.generation
                    exit.start()
                }
            }
        }
    }

    ParallelAnimation {
        id: entrance
        NumberAnimation {
            target: box; property: "scale"; from: 0.9; to: 1.0; duration: 350
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
        }
        NumberAnimation {
            target: box; property: "opacity"; from: 0; to: 1; duration: 350
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.165, 0.84, 0.44, 1.0, 1, 1]
        }
        NumberAnimation {
            target: box; property: "slide"; from: -0.3 * box.height; to: 0; duration: 350
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.165, 0.84, 0.44, 1.0, 1, 1]
        }
    }
    ParallelAnimation {
        id: exit
        NumberAnimation { target: box; property: "scale"; to: 0.9; duration: 350 }
        NumberAnimation { target: box; property: "opacity"; to: 0; duration: 350 }
        NumberAnimation { target: box; property: "slide"; to: -0.3 * box.height; duration: 350 }
        // A toast replaced meanwhile keeps its full time.
        onFinished: AppToast.dismissIfCurrent(overlay.shownGeneration)
    }

    Connections {
        target: AppToast
        function onChanged() {
            if (AppToast.showing) {
                exit.stop()
                entrance.restart()
            }
        }
    }

    Component.onCompleted: AppToast.overlayAvailable = true
    Component.onDestruction: AppToast.overlayAvailable = false
}
