pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Wallet

// The payment password pad: six boxes that never show the digits, and a
// keypad of its own. Set mode asks twice; change mode asks for the old
// password first. Leaving discards everything typed.
Rectangle {
    id: page
    objectName: "paymentPasswordPage"
    color: AppTheme.pageBackground

    property bool hasPaymentPassword: false
    // The pad set a password (the wallet page then offers to change it).
    signal passwordSet()

    // The keyboard's digits type as the pad's own keys do.
    focus: true
    onParentChanged: if (parent !== null) forceActiveFocus()
    Keys.onPressed: function(event) { event.accepted = padState.pressKey(event.key) }

    PaymentPasswordPageState {
        id: padState
        hasPaymentPassword: page.hasPaymentPassword
        onToast: function(text, success) { AppToast.show(text, success ? AppToast.Success : AppToast.Error) }
        onFinished: {
            if (!page.hasPaymentPassword)
                page.passwordSet()
            DetailPane.closeDetailPage(page)
        }
    }
    Component.onDestruction: padState.discard()

    WalletPageHeader {
        id: header
        title: padState.title
        onBackRequested: { padState.discard(); DetailPane.closeDetailPage(page) }
    }

    Column {
        anchors { top: header.bottom; topMargin: 40; horizontalCenter: parent.horizontalCenter }
        width: Math.min(page.width - 32, 500)
        spacing: 16
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Repeater {
                model: 6
                delegate: Rectangle {
                    required property int index
                    objectName: "payPasswordBox" + index
                    readonly property bool filled: index < padState.digitCount
                    width: 44; height: 44; radius: AppRadius.r6
                    color: AppTheme.card
                    border.width: filled ? 2 : 1
                    border.color: filled ? AppTheme.accent : AppTheme.controlBorder
                    Rectangle {
                        anchors.centerIn: parent
                        visible: parent.filled
                        width: 12; height: 12; radius: width / 2
                        color: AppTheme.titleText
                    }
                }
            }
        }
        BusyIndicator {
            objectName: "payPasswordBusy"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: padState.busy
            running: visible
            width: 28; height: 28
        }
    }

    // Three keys a row, one pixel apart. Each key's place is bound to its
    // index rather than left to a Grid: a positioner moves its children
    // only at the next polish. The page is made at no width and sized when
    // it is put on screen; until then the keys have no width and take no
    // tap (a width of -1 would let every key of a row hold the same point,
    // and the row's last, "3", would take a tap meant for "1").
    Item {
        id: keypad
        anchors { bottom: parent.bottom; bottomMargin: 12; horizontalCenter: parent.horizontalCenter }
        readonly property real keyWidth: Math.max(0, Math.min(page.width, 500) / 3 - 1)
        readonly property real keyHeight: 56
        width: 3 * keyWidth + 2
        height: 4 * keyHeight + 3
        Repeater {
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "del"]
            delegate: Rectangle {
                id: key
                required property string modelData
                required property int index
                objectName: modelData === "" ? "" : (modelData === "del" ? "payKeyDelete" : "payKey" + modelData)
                x: (index % 3) * (keypad.keyWidth + 1)
                y: Math.floor(index / 3) * (keypad.keyHeight + 1)
                width: keypad.keyWidth
                height: keypad.keyHeight
                color: modelData === "" ? "transparent" : (tap.pressed ? AppTheme.border : AppTheme.card)
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: key.modelData === "del" ? "⌫" : key.modelData
                    font: AppTextStyles.fontAtScale(22, AppTextStyles.textScale, 500)
                    color: AppTheme.titleText
                }
                MouseArea {
                    id: tap
                    anchors.fill: parent
                    enabled: key.modelData !== "" && keypad.keyWidth > 0
                    onClicked: {
                        if (key.modelData === "del")
                            padState.deleteDigit()
                        else
                            padState.pressDigit(key.modelData)
                    }
                }
            }
        }
    }
}
