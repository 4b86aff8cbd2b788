import QtQuick

// The first window's yardstick: plain Qt Quick items with the kinds of
// drawing the consent page has (the logo picture over a blended rounded
// shadow, rounded filled and outlined buttons, flat and blended colour, a
// regular and a bold text style, the title bar's three icons), at the
// client's window size. Nothing here reads state or runs logic, so the
// client's figures against it are the client's own cost.
Window {
    visible: true
    width: 1200; height: 800
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "white"

    Rectangle {
        id: titleBar
        width: parent.width; height: 32
        color: "white"
        Row {
            anchors.right: parent.right
            height: parent.height
            Repeater {
                model: [{ icon: "minimize", size: 16 }, { icon: "maximize", size: 15 }, { icon: "close", size: 16 }]
                Rectangle {
                    width: 46; height: titleBar.height
                    color: "transparent"
                    Image {
                        anchors.centerIn: parent
                        source: "../src/ui/kit/assets/icons/" + modelData.icon + ".svg"
                        sourceSize: Qt.size(modelData.size, modelData.size)
                    }
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 24

        Item {
            width: 80; height: 80
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {
                anchors.fill: parent; anchors.topMargin: 6; anchors.bottomMargin: -6
                radius: 20; color: Qt.rgba(0x1A / 255, 0x6D / 255, 0xFF / 255, 0.12)
            }
            Image {
                anchors.fill: parent
                source: "../src/ui/kit/assets/logo_rounded.png"
                fillMode: Image.PreserveAspectCrop
                smooth: true
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quorvane"
            font.pixelSize: 24; font.bold: true
            color: "#1C1E2B"
        }
        Text {
            width: parent.width
            text: "在使用Quorvane前，请您仔细阅读并同意《用户协议》和《隐私政策》，我们将严格按照政策内容保护您的个人信息安全。"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            lineHeight: 1.7
            color: "#8B90A0"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Text { text: "《用户协议》"; font.pixelSize: 14; font.bold: true; color: "#1A6DFF" }
            Text { text: " 和 "; font.pixelSize: 14; color: "#8B90A0" }
            Text { text: "《隐私政策》"; font.pixelSize: 14; font.bold: true; color: "#1A6DFF" }
        }
        Rectangle {
            width: parent.width; height: 44; radius: 22
            color: "#1A6DFF"
            Text { anchors.centerIn: parent; text: "同意"; color: "white"; font.pixelSize: 16; font.bold: true }
        }
        Rectangle {
            width: parent.width; height: 44; radius: 22
            color: "#F0F1F5"
            border.width: 1; border.color: "#E4E6EC"
            Text { anchors.centerIn: parent; text: "不同意"; color: "#8B90A0"; font.pixelSize: 16 }
        }
    }
}
