import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// The busy layer over the whole window while a post is being published:
// every pointer event stops here.
Rectangle {
    id: overlay
    objectName: "publishingOverlay"
    property string message: "发表中..."
    color: AppTheme.scrim
    MouseArea { anchors.fill: parent; hoverEnabled: true; preventStealing: true; onWheel: function(w) { w.accepted = true } }
    Rectangle {
        anchors.centerIn: parent
        width: 140; height: 110; radius: AppRadius.r12
        color: AppTheme.card
        Column {
            anchors.centerIn: parent
            spacing: 10
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: true; width: 32; height: 32 }
            Text { textFormat: Text.PlainText; text: overlay.message; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.bodyText }
        }
    }
}
