import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// The load footer of a moments list; a tap retries after a failure.
Item {
    id: footer
    property string footerState: "idle"
    signal retry()
    height: 60
    BusyIndicator { anchors.centerIn: parent; running: footer.footerState === "loading"; visible: running; width: 24; height: 24 }
    Text {
        textFormat: Text.PlainText
        objectName: "momentsFooterText"
        anchors.centerIn: parent
        visible: footer.footerState !== "loading"
        text: footer.footerState === "failed" ? "加载失败，点击重试" : footer.footerState === "noMore" ? "没有更多动态了" : "上拉加载更多"
        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
        color: AppTheme.secondaryText
        MouseArea { anchors.fill: parent; enabled: footer.footerState === "failed"; onClicked: footer.retry() }
    }
}
