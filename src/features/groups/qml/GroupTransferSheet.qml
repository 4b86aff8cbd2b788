pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Groups
import Quorvane.Kit

// The members one may hand the group to, in a sheet from the bottom whose
// handle drags its height; a choice closes it and names the member.
Popup {
    id: transferSheet
    signal candidateChosen(string userId, string name)
    objectName: "transferSheet"
    property var candidates: []
    // The share of the window's height; dragging the handle sets it
    // between 35 % and 85 %.
    property real fraction: 0.55
    onAboutToShow: fraction = 0.55
    modal: true
    enter: null; exit: null
    parent: T.Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height * fraction : 0
    y: parent ? parent.height - height : 0
    padding: 12
    background: Rectangle { color: AppTheme.card; radius: AppRadius.r12 }
    Item {
        id: transferTop
        width: transferSheet.availableWidth; height: 44
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 36; height: 4; radius: AppRadius.r2; color: AppTheme.border }
        MouseArea {
            objectName: "transferSheetHandle"
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.top }
            width: 120; height: 16
            property real startY: 0
            onPressed: function(mouse) { startY = mapToItem(null, mouse.x, mouse.y).y }
            onPositionChanged: function(mouse) {
                const y = mapToItem(null, mouse.x, mouse.y).y
                const total = transferSheet.parent ? transferSheet.parent.height : 1
                transferSheet.fraction = Math.max(0.35, Math.min(0.85, transferSheet.fraction - (y - startY) / total))
                startY = y
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: parent.left; bottom: parent.bottom; bottomMargin: 4 }
            text: "选择新群主"; font.pixelSize: AppTextSizes.body32; font.weight: Font.DemiBold; color: AppTheme.titleText
        }
    }
    ListView {
        id: transferList
        objectName: "transferCandidates"
        anchors { left: parent.left; right: parent.right; top: transferTop.bottom; bottom: parent.bottom; topMargin: 4 }
        clip: true
        model: transferSheet.candidates
        delegate: Rectangle {
            id: candidate
            required property var modelData
            required property int index
            readonly property string shownName: modelData.myNickname || modelData.displayName || ""
            objectName: "transferCandidate_" + modelData.userId
            width: ListView.view.width; height: 56; color: AppTheme.card
            GroupMemberAvatar {
                width: 44; height: 44
                anchors.verticalCenter: parent.verticalCenter
                source: candidate.modelData.avatarUrl || ""
            }
            Text {
                anchors { left: parent.left; leftMargin: 56; right: arrow.left; verticalCenter: parent.verticalCenter }
                text: candidate.shownName; textFormat: Text.PlainText; color: AppTheme.titleText; elide: Text.ElideRight
            }
            Text { textFormat: Text.PlainText; id: arrow; anchors { right: parent.right; verticalCenter: parent.verticalCenter } text: "›"; color: AppTheme.secondaryText }
            Rectangle {
                visible: candidate.index > 0
                anchors { left: parent.left; leftMargin: 56; right: parent.right; top: parent.top }
                height: 0.5; color: AppTheme.border
            }
            // Taken for itself, as the mode sheet's choices are.
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: {
                    transferSheet.close()
                    transferSheet.candidateChosen(candidate.modelData.userId || "", candidate.shownName)
                }
            }
        }
    }
}

