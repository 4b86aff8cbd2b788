import QtQuick
import Quorvane.Kit

// A big call button: red to end, green to answer, its label below.
Item {
    id: big
    property string label
    property bool answer: false
    property real size: 64
    signal clicked()
    width: Math.max(size, 72)
    height: size + 8 + 16

    Rectangle {
        id: disc
        anchors.horizontalCenter: parent.horizontalCenter
        width: big.size
        height: big.size
        radius: big.size / 2
        color: big.answer ? AppTheme.success : AppTheme.danger
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "📞"
            rotation: big.answer ? 0 : 135
            font.pixelSize: big.size * 0.42
            color: AppTheme.onAccent
        }
        MouseArea { anchors.fill: parent; onClicked: big.clicked() }
    }
    Text {
        textFormat: Text.PlainText
        anchors.top: disc.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        text: big.label
        font.pixelSize: AppTextSizes.caption24
        color: AppTheme.onMediaSecondaryText
    }
}
