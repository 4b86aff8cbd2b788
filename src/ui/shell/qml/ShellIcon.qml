import QtQuick

// The shell's line icons, drawn in one colour; "filled" gives the selected
// form of the tab icons.
Canvas {
    id: icon
    property string name
    property color color: "black"
    property bool filled: false
    property real size: 24

    width: size
    height: size
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onFilledChanged: requestPaint()
    onSizeChanged: requestPaint()

    onPaint: {
        const c = getContext("2d")
        const s = width
        c.reset()
        c.strokeStyle = icon.color
        c.fillStyle = icon.color
        c.lineWidth = Math.max(1.2, s / 14)
        c.lineCap = "round"
        c.lineJoin = "round"
        const finish = () => { if (icon.filled) c.fill(); else c.stroke() }
        const circle = (x, y, r) => { c.beginPath(); c.arc(x, y, r, 0, 2 * Math.PI) }
        switch (icon.name) {
        case "chat":
            c.beginPath()
            c.moveTo(0.2 * s, 0.2 * s); c.lineTo(0.8 * s, 0.2 * s)
            c.quadraticCurveTo(0.88 * s, 0.2 * s, 0.88 * s, 0.3 * s)
            c.lineTo(0.88 * s, 0.62 * s)
            c.quadraticCurveTo(0.88 * s, 0.72 * s, 0.8 * s, 0.72 * s)
            c.lineTo(0.42 * s, 0.72 * s); c.lineTo(0.24 * s, 0.86 * s); c.lineTo(0.26 * s, 0.72 * s)
            c.lineTo(0.2 * s, 0.72 * s)
            c.quadraticCurveTo(0.12 * s, 0.72 * s, 0.12 * s, 0.62 * s)
            c.lineTo(0.12 * s, 0.3 * s)
            c.quadraticCurveTo(0.12 * s, 0.2 * s, 0.2 * s, 0.2 * s)
            c.closePath(); finish()
            break
        case "bubbles":
            c.beginPath(); c.ellipse(0.06 * s, 0.14 * s, 0.6 * s, 0.46 * s); c.fill()
            c.beginPath(); c.ellipse(0.36 * s, 0.42 * s, 0.58 * s, 0.44 * s)
            if (icon.filled) { c.fill() } else { c.stroke() }
            break
        case "persons":
            circle(0.38 * s, 0.34 * s, 0.14 * s); finish()
            c.beginPath(); c.arc(0.38 * s, 0.84 * s, 0.26 * s, Math.PI, 2 * Math.PI); c.closePath(); finish()
            circle(0.7 * s, 0.38 * s, 0.11 * s); finish()
            c.beginPath(); c.arc(0.72 * s, 0.82 * s, 0.2 * s, 1.15 * Math.PI, 2 * Math.PI); c.stroke()
            break
        case "compass":
            circle(0.5 * s, 0.5 * s, 0.38 * s); c.stroke()
            c.beginPath()
            c.moveTo(0.66 * s, 0.34 * s); c.lineTo(0.56 * s, 0.56 * s)
            c.lineTo(0.34 * s, 0.66 * s); c.lineTo(0.44 * s, 0.44 * s); c.closePath()
            if (icon.filled) { circle(0.5 * s, 0.5 * s, 0.38 * s); c.fill() } else { c.fill() }
            break
        case "person":
            if (icon.filled) { circle(0.5 * s, 0.5 * s, 0.4 * s); c.fill(); c.fillStyle = "white" } else { circle(0.5 * s, 0.5 * s, 0.4 * s); c.stroke() }
            circle(0.5 * s, 0.4 * s, 0.12 * s); icon.filled ? c.fill() : c.stroke()
            c.beginPath(); c.arc(0.5 * s, 0.8 * s, 0.22 * s, 1.15 * Math.PI, 1.85 * Math.PI); c.stroke()
            break
        case "personFilled":
            circle(0.5 * s, 0.34 * s, 0.18 * s); c.fill()
            c.beginPath(); c.arc(0.5 * s, 0.92 * s, 0.34 * s, Math.PI, 2 * Math.PI); c.closePath(); c.fill()
            break
        case "copy":
            c.strokeRect(0.3 * s, 0.3 * s, 0.55 * s, 0.55 * s)
            c.beginPath(); c.moveTo(0.15 * s, 0.7 * s); c.lineTo(0.15 * s, 0.15 * s); c.lineTo(0.7 * s, 0.15 * s); c.stroke()
            break
        case "logout":
            c.beginPath(); c.moveTo(0.55 * s, 0.15 * s); c.lineTo(0.15 * s, 0.15 * s); c.lineTo(0.15 * s, 0.85 * s); c.lineTo(0.55 * s, 0.85 * s); c.stroke()
            c.beginPath(); c.moveTo(0.4 * s, 0.5 * s); c.lineTo(0.88 * s, 0.5 * s)
            c.moveTo(0.72 * s, 0.34 * s); c.lineTo(0.88 * s, 0.5 * s); c.lineTo(0.72 * s, 0.66 * s); c.stroke()
            break
        case "wifiWarning":
            c.beginPath(); c.arc(0.42 * s, 0.78 * s, 0.6 * s, 1.25 * Math.PI, 1.75 * Math.PI); c.stroke()
            c.beginPath(); c.arc(0.42 * s, 0.78 * s, 0.36 * s, 1.25 * Math.PI, 1.75 * Math.PI); c.stroke()
            circle(0.42 * s, 0.76 * s, 0.07 * s); c.fill()
            c.beginPath(); c.moveTo(0.88 * s, 0.4 * s); c.lineTo(0.88 * s, 0.66 * s); c.stroke()
            circle(0.88 * s, 0.82 * s, 0.05 * s); c.fill()
            break
        case "chevron":
            c.beginPath(); c.moveTo(0.36 * s, 0.2 * s); c.lineTo(0.66 * s, 0.5 * s); c.lineTo(0.36 * s, 0.8 * s); c.stroke()
            break
        case "minimize":
            c.beginPath(); c.moveTo(0.2 * s, 0.5 * s); c.lineTo(0.8 * s, 0.5 * s); c.stroke()
            break
        case "maximize":
            c.lineWidth = 1; c.strokeRect(0.15 * s, 0.15 * s, 0.7 * s, 0.7 * s)
            break
        case "restore":
            c.lineWidth = 1
            c.strokeRect(0.12 * s, 0.3 * s, 0.58 * s, 0.58 * s)
            c.beginPath(); c.moveTo(0.3 * s, 0.3 * s); c.lineTo(0.3 * s, 0.12 * s); c.lineTo(0.88 * s, 0.12 * s); c.lineTo(0.88 * s, 0.7 * s); c.lineTo(0.7 * s, 0.7 * s); c.stroke()
            break
        case "close":
            c.lineWidth = 1.2
            c.beginPath(); c.moveTo(0.22 * s, 0.22 * s); c.lineTo(0.78 * s, 0.78 * s)
            c.moveTo(0.78 * s, 0.22 * s); c.lineTo(0.22 * s, 0.78 * s); c.stroke()
            break
        case "exit":
            circle(0.5 * s, 0.55 * s, 0.34 * s); c.stroke()
            c.beginPath(); c.moveTo(0.5 * s, 0.1 * s); c.lineTo(0.5 * s, 0.5 * s); c.stroke()
            break
        }
    }
}
