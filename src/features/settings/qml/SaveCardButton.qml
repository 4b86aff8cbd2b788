import QtQuick
import Quorvane.Kit

// "保存到相册", full width, the screen's primary action; a spinner while a
// save runs, when a further tap does nothing.
AppButton {
    id: button
    property bool saving: false
    signal tapped()
    kind: "primary"
    width: parent ? parent.width : 0
    height: 48
    text: "保存到相册"
    font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 600)
    busy: saving
    onClicked: if (!saving) button.tapped()
}
