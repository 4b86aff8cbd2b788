import QtQuick
import Quorvane.Messages
import Quorvane.Kit

// "N/5000" from 4500 UTF-16 units on; red and bold above 5000. Takes no
// room below 4500.
Text {
    textFormat: Text.PlainText
    id: root
    objectName: "inputCharCounter"

    property int length: 0
    readonly property var counter: ChatViewRules.inputCounter(length)
    readonly property bool overLimit: counter.overLimit

    visible: counter.visible
    horizontalAlignment: Text.AlignRight
    text: counter.text
    font.pixelSize: AppTextSizes.caption24
    font.weight: overLimit ? Font.DemiBold : Font.Normal
    color: overLimit ? AppTheme.danger : AppTheme.secondaryText
}
