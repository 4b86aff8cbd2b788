pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Kit

// Six placeholder rows under a sweeping highlight while the first page
// loads; the first row at the bottom, every third on the own side.
Item {
    id: root
    objectName: "loading_shimmer"
    clip: true

    property real sweep
    NumberAnimation on sweep {
        from: 0; to: 1
        duration: 1500
        loops: Animation.Infinite
        running: root.visible
    }

    Column {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 16
        Repeater {
            model: 6
            delegate: Item {
                id: row
                required property int index
                // Listed bottom-up: the column's last child is row 0.
                readonly property int rowIndex: 5 - index
                readonly property bool own: rowIndex % 3 === 0
                width: parent.width
                height: 40
                Rectangle {
                    visible: !row.own
                    width: 36; height: 36; radius: width / 2
                    color: AppTheme.secondaryFill
                }
                Rectangle {
                    x: row.own ? row.width - width : 48
                    width: [140, 200, 100, 180, 120, 160][row.rowIndex % 6]
                    height: 40
                    radius: AppRadius.r10
                    color: AppTheme.secondaryFill
                    Rectangle {
                        width: parent.width * 0.3
                        height: parent.height
                        x: (parent.width * 1.3) * root.sweep - width
                        opacity: 0.6
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: AppTheme.cardClear }
                            GradientStop { position: 0.5; color: AppTheme.card }
                            GradientStop { position: 1; color: AppTheme.cardClear }
                        }
                    }
                }
            }
        }
    }
}
