import QtQuick
import Quorvane.Kit
import QtQuick.Window

// One reaction rising from three quarters down the window in its right
// third to a tenth from the top, swaying twice and fading at the end.
Text {
    id: particle
    objectName: "meetingReactionParticle"
    required property string particleId
    required property string emoji
    required property real x0
    required property real wobble
    required property real fontSize
    property real t: 0
    signal done()

    readonly property real windowWidth: Window.width
    readonly property real windowHeight: Window.height
    readonly property real progress: easing.valueAt(t)
    readonly property real sway: 4 * Math.PI * t
    readonly property var easing: ({ valueAt: function(v) { return 1 - Math.pow(1 - v, 3) } })

    text: emoji
    textFormat: Text.PlainText
    font: AppTextStyles.fontAtScale(fontSize, AppTextStyles.textScale)
    x: 2 * windowWidth / 3 + x0 * (windowWidth / 3 - 40) + Math.sin(sway) * wobble
    y: 0.75 * windowHeight + (0.1 * windowHeight - 0.75 * windowHeight) * progress
    opacity: t < 0.7 ? 1 : 1 - (1 - Math.pow(1 - (t - 0.7) / 0.3, 2))

    NumberAnimation {
        target: particle; property: "t"
        from: 0; to: 1; duration: 2500
        running: true
        onFinished: particle.done()
    }
}
