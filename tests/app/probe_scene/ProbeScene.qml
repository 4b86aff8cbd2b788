import QtQuick
import QtQuick.Controls

// One item of each kind a hand cannot act on, beside ones it can.
Window {
    width: 400
    height: 300
    visible: true

    Item {
        id: root
        objectName: "probeRoot"
        anchors.fill: parent
        property int taps: 0
        property int coveredTaps: 0

        Rectangle {
            objectName: "plainButton"
            x: 10; y: 10; width: 80; height: 30
            color: "#1a6dff"
            Text { objectName: "plainLabel"; anchors.centerIn: parent; text: "按钮" }
            MouseArea { anchors.fill: parent; onClicked: root.taps++ }
        }
        Rectangle {
            objectName: "transparentButton"
            x: 100; y: 10; width: 80; height: 30
            opacity: 0
            MouseArea { anchors.fill: parent; onClicked: root.taps++ }
        }
        Rectangle {
            objectName: "disabledButton"
            x: 190; y: 10; width: 80; height: 30
            enabled: false
            MouseArea { anchors.fill: parent; onClicked: root.taps++ }
        }
        Rectangle {
            objectName: "zeroButton"
            x: 280; y: 10; width: 0; height: 30
            MouseArea { anchors.fill: parent; onClicked: root.taps++ }
        }
        Rectangle {
            objectName: "offButton"
            x: 450; y: 10; width: 80; height: 30
            MouseArea { anchors.fill: parent; onClicked: root.taps++ }
        }
        Item {
            objectName: "clipper"
            x: 10; y: 50; width: 40; height: 30
            clip: true
            Rectangle {
                objectName: "clippedButton"
                x: 60; width: 40; height: 30
                MouseArea { anchors.fill: parent; onClicked: root.taps++ }
            }
        }
        Rectangle {
            objectName: "coveredButton"
            x: 100; y: 50; width: 80; height: 30
            Text { objectName: "coveredLabel"; anchors.centerIn: parent; text: "下面" }
            MouseArea { anchors.fill: parent; onClicked: root.coveredTaps++ }
        }
        Rectangle {
            objectName: "cover"
            x: 90; y: 45; width: 100; height: 40
            color: "#80000000"
            MouseArea { anchors.fill: parent }
        }
        // A hover-only area over a button takes no press: the button gets it.
        Rectangle {
            objectName: "hoverCoveredButton"
            x: 200; y: 50; width: 80; height: 30
            MouseArea { anchors.fill: parent; onClicked: root.taps++ }
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; hoverEnabled: true }
        }
        Text {
            objectName: "longLabel"
            x: 10; y: 90; width: 60
            elide: Text.ElideRight
            text: "一段很长很长很长的文字"
        }
        TextField { objectName: "nameField"; x: 10; y: 120; width: 150 }
        TextField { objectName: "otherField"; x: 170; y: 120; width: 150 }
        Button {
            objectName: "openDialogButton"
            x: 10; y: 170; text: "打开"
            onClicked: dialog.open()
        }
        Popup {
            id: dialog
            objectName: "probeDialog"
            modal: true
            x: 200; y: 160; width: 150; height: 100
            Button { objectName: "dialogCloseButton"; text: "关闭"; onClicked: dialog.close() }
        }
    }
}
