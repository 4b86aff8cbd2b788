import QtQuick
import Quorvane.Kit

// A layer over the whole window that takes every click: the meeting
// dialogs and sheets sit in one, closed only by their own buttons.
Rectangle {
    id: layer
    property bool dismissOnClick: false
    // What a screen reader names the dimmed area that closes the layer.
    property string barrierLabel: ""
    signal dismissed()
    anchors.fill: parent
    z: 900
    visible: false
    color: AppTheme.scrim
    function open() { visible = true }
    function close() { visible = false }
    MouseArea {
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: layer.barrierLabel
        Accessible.ignored: layer.barrierLabel === ""
        onClicked: if (layer.dismissOnClick) { layer.close(); layer.dismissed() }
    }
}
