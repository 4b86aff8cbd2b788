import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// Stands for a tab page until its screen exists.
Rectangle {
    id: page
    property int tabIndex
    property string title
    objectName: "tabPage" + tabIndex
    color: AppTheme.pageBackground
    Text {
        textFormat: Text.PlainText
        objectName: "tabPageTitle" + page.tabIndex
        anchors { top: parent.top; left: parent.left; margins: 16 }
        text: page.title
        font.pixelSize: AppTextSizes.title40; font.weight: Font.DemiBold
        color: AppTheme.titleText
    }
}
