pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// A drop-down choice in the theme: the input fill with rounded corners,
// the body font, a chevron, and its list on a card like an AppMenu's.
// Entries show textRole of the model's items (the items themselves when no
// role is named).
ComboBox {
    id: box
    font: AppTextStyles.body28
    implicitHeight: 36
    spacing: AppSpacing.s8

    indicator: AppIcon {
        x: box.width - width - AppSpacing.s8
        y: (box.height - height) / 2
        name: "chevron"
        size: 16
        rotation: box.popup.visible ? -90 : 90
        color: AppTheme.tabLabel
    }
    contentItem: Text {
        leftPadding: AppSpacing.s12
        rightPadding: box.indicator.width + box.spacing
        text: box.displayText
        textFormat: Text.PlainText
        font: box.font
        color: box.enabled ? AppTheme.titleText : AppTheme.tabLabel
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        objectName: "appComboBoxBackground"
        implicitWidth: 120
        implicitHeight: 36
        radius: AppRadius.r8
        color: AppTheme.inputFill
        border.width: box.visualFocus ? 1 : 0
        border.color: AppTheme.accent
    }
    delegate: ItemDelegate {
        id: entry
        required property var model
        required property int index
        width: ListView.view ? ListView.view.width : box.width
        implicitHeight: 36
        highlighted: box.highlightedIndex === entry.index
        leftPadding: AppSpacing.s12
        rightPadding: AppSpacing.s12
        contentItem: Text {
            text: box.textRole ? (Array.isArray(box.model) ? entry.model.modelData[box.textRole] : entry.model[box.textRole])
                               : entry.model.modelData
            textFormat: Text.PlainText
            font: box.font
            color: box.currentIndex === entry.index ? AppTheme.accent : AppTheme.titleText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: AppRadius.r4
            color: entry.highlighted || entry.down ? AppTheme.inputFill : "transparent"
        }
    }
    popup: Popup {
        y: box.height + AppSpacing.s4
        width: box.width
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        padding: AppSpacing.s4
        contentItem: ListView {
            clip: true
            implicitHeight: Math.min(contentHeight, 240)
            model: box.popup.visible ? box.delegateModel : null
            currentIndex: box.highlightedIndex
        }
        background: Rectangle {
            radius: AppRadius.r8
            color: AppTheme.card
            border.width: 1
            border.color: AppTheme.divider
        }
    }
}
