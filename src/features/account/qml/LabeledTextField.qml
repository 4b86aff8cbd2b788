pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// The labelled single-line input of the sign-in pages: an optional label
// above, a bounded single line, the bullet when obscured, an optional view
// at its end.
Column {
    id: field
    property alias text: input.text
    property alias input: input
    property string hint
    property string label
    property int maximumLength: 30
    property bool obscure: false
    // A view at the field's end (the password's eye), made by the page.
    property Item suffix
    property int enterKeyType: Qt.EnterKeyNext
    signal submitted()

    spacing: 6

    Text {
        textFormat: Text.PlainText
        visible: field.label.length > 0
        text: field.label
        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 500)
        color: AppTheme.titleText
    }

    Rectangle {
        width: field.width
        height: 46
        radius: AppRadius.r10
        color: AppTheme.inputFill
        border.color: input.activeFocus ? AppTheme.accent : AppTheme.border

        TextField {
            id: input
            objectName: "fieldInput"
            anchors { left: parent.left; right: suffixSlot.left; verticalCenter: parent.verticalCenter }
            anchors.leftMargin: 12
            anchors.rightMargin: field.suffix ? 6 : 12
            background: null
            placeholderText: field.hint
            placeholderTextColor: AppTheme.placeholderText
            maximumLength: field.maximumLength
            echoMode: field.obscure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            inputMethodHints: field.obscure ? (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText) : Qt.ImhNone
            EnterKey.type: field.enterKeyType
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
            color: AppTheme.titleText
            cursorDelegate: Rectangle { width: 2; color: AppTheme.accent; visible: input.cursorVisible }
            onAccepted: field.submitted()
        }

        Item {
            id: suffixSlot
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            width: field.suffix ? field.suffix.width : 0
            height: field.suffix ? field.suffix.height : 0
            children: field.suffix ? [field.suffix] : []
        }
    }
}
