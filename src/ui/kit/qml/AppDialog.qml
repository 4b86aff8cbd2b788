import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit

// A dialog in the theme: a card with rounded corners over a dimmed window,
// the title in the title style, the body font and the theme's spacing. The
// content and the footer are the user's; labels and fields in them read
// the theme's text colours from the dialog's palette.
Dialog {
    id: dialog
    font: AppTextStyles.body30
    padding: AppSpacing.s20
    topPadding: dialog.title !== "" ? AppSpacing.s12 : AppSpacing.s20
    // Labels and fields inside take the theme's text colours, in the dark
    // theme too, without each page naming them.
    palette.windowText: AppTheme.titleText
    palette.text: AppTheme.titleText
    palette.base: AppTheme.inputFill
    palette.placeholderText: AppTheme.secondaryText

    background: Rectangle {
        objectName: "appDialogBackground"
        radius: AppRadius.r12
        color: AppTheme.card
    }
    // No room is kept for a title the dialog does not have.
    header: Item {
        visible: dialog.title !== ""
        implicitWidth: titleText.implicitWidth
        implicitHeight: visible ? titleText.implicitHeight : 0
        Text {
            id: titleText
            objectName: "appDialogTitle"
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            padding: AppSpacing.s20
            bottomPadding: 0
            font: AppTextStyles.title32
            color: AppTheme.titleText
            elide: Text.ElideRight
        }
    }
    T.Overlay.modal: Rectangle { color: AppTheme.scrim }
}
