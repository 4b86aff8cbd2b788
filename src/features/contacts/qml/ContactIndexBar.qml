pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Kit
import Quorvane.Contacts

// The strip of section labels at the list's right edge: a tap or a drag
// selects a section, the end of either clears the bubble later.
Item {
    id: bar
    objectName: "contactIndexBar"
    property ContactsTabState tabState
    readonly property var labels: tabState ? tabState.indexLabels() : []

    width: 16
    height: column.height + 8

    Column {
        id: column
        y: 4
        Repeater {
            model: bar.labels
            Text {
                textFormat: Text.PlainText
                required property string modelData
                // The strip maps a point to a letter by its fixed rows, so its
                // letters keep their size at every text size.
                width: 16; height: 18
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                text: modelData
                font.pixelSize: AppFixedText.glyph11; font.weight: Font.Medium
                color: bar.tabState && bar.tabState.activeIndexKey === bar.tabState.keyOfLabel(modelData)
                       ? AppTheme.accent : AppTheme.secondaryText
            }
        }
    }
    MouseArea {
        anchors.fill: column
        function pick(y) {
            const key = bar.tabState.keyAt(y, column.height)
            if (key !== "")
                bar.tabState.scrollToIndexLetter(key)
        }
        onPressed: function(mouse) { pick(mouse.y) }
        onPositionChanged: function(mouse) { pick(mouse.y) }
        onReleased: bar.tabState.clearIndexLetterLater()
        onCanceled: bar.tabState.clearIndexLetterLater()
    }
}
