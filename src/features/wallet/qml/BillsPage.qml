pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Wallet

// "账单": all, income and expense, each its own list paged 20 at a time,
// refreshed by pulling down and extended at its end. Deposits and
// withdrawals open their detail.
Rectangle {
    id: page
    objectName: "billsPage"
    color: AppTheme.pageBackground

    property int currentTab: 0
    readonly property var filters: ["all", "income", "expense"]
    readonly property var titles: ["全部", "收入", "支出"]

    BillsPageState { id: bills }
    Component.onCompleted: bills.start()

    function openDetail(item) {
        const component = Qt.createComponent(Qt.resolvedUrl("TransactionDetailPage.qml"))
        if (component.status !== Component.Ready)
            return
        const made = component.createObject(null, { transaction: item })
        if (made !== null)
            DetailPane.pushDetailPage(page, made)
    }

    WalletPageHeader {
        id: header
        title: "账单"
        onBackRequested: DetailPane.closeDetailPage(page)
    }

    Rectangle {
        id: tabs
        anchors { top: header.bottom; topMargin: 10; horizontalCenter: parent.horizontalCenter }
        width: Math.min(page.width - 32, 360)
        height: 34
        radius: height / 2
        color: AppTheme.card
        Row {
            anchors.fill: parent
            anchors.margins: 2
            Repeater {
                model: 3
                delegate: Rectangle {
                    required property int index
                    objectName: "billsTab_" + page.filters[index]
                    width: (tabs.width - 4) / 3
                    height: tabs.height - 4
                    radius: height / 2
                    color: page.currentTab === index ? AppTheme.accent : "transparent"
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: page.titles[parent.index]
                        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 500)
                        color: page.currentTab === parent.index ? AppTheme.onAccent : AppTheme.titleText
                    }
                    MouseArea { anchors.fill: parent; onClicked: page.currentTab = parent.index }
                }
            }
        }
    }

    Repeater {
        model: 3
        delegate: Item {
            id: tab
            required property int index
            readonly property string filter: page.filters[index]
            readonly property var rows: { bills.revision; return bills.rows(filter) }
            readonly property bool loading: { bills.revision; return bills.isLoading(filter) }
            visible: page.currentTab === index
            anchors { top: tabs.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }

            Column {
                visible: tab.loading && tab.rows.length === 0
                width: Math.min(parent.width - 32, 500)
                x: (parent.width - width) / 2
                spacing: 8
                Repeater { model: 6; delegate: BillPlaceholderRow {} }
            }
            Column {
                objectName: "billsEmpty_" + tab.filter
                visible: !tab.loading && tab.rows.length === 0
                anchors.centerIn: parent
                spacing: 8
                Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "▤"; font: AppTextStyles.fontAtScale(40, AppTextStyles.textScale); color: AppTheme.placeholderText }
                Text { textFormat: Text.PlainText; text: "暂无记录"; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.secondaryText }
            }
            ListView {
                id: list
                objectName: "billsList_" + tab.filter
                visible: tab.rows.length > 0
                width: Math.min(parent.width - 32, 500)
                x: (parent.width - width) / 2
                height: parent.height
                spacing: 8
                clip: true
                // A model that grows by inserted rows: a page arriving at
                // the end keeps the place the user scrolled to.
                model: bills.rowsModel(tab.filter)
                onDragEnded: if (contentY < -60) bills.loadPage(tab.filter, false)
                onMovementEnded: if (contentY >= contentHeight - height - 100) bills.loadPage(tab.filter, true)
                // From its own file and given its values from here: a view's
                // footer made from a component of this (bound) file is never
                // made.
                footer: Qt.createComponent("BillsListFooter.qml")
                Binding {
                    target: list.footerItem
                    property: "width"
                    value: list.width
                    when: list.footerItem !== null
                    restoreMode: Binding.RestoreNone
                }
                Binding {
                    target: list.footerItem
                    property: "loading"
                    value: tab.loading
                    when: list.footerItem !== null
                    restoreMode: Binding.RestoreNone
                }
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "billRow" + index
                    width: list.width
                    height: 72
                    radius: AppRadius.r12
                    color: AppTheme.card
                    Rectangle {
                        id: icon
                        x: 14; y: 14; width: 44; height: 44
                        radius: AppRadii.radius14
                        color: row.modelData.tint
                        AppIcon {
                            objectName: "billIcon" + row.index
                            anchors.centerIn: parent
                            visible: name !== ""
                            readonly property string kind: row.modelData.icon
                            name: kind === "deposit" ? "download" : kind === "withdraw" ? "upload" : kind === "transfer" ? "swap" : kind === "gift" ? "gift" : kind === "refund" ? "undo" : kind === "circle" ? "circle" : ""
                            size: 22
                            color: row.modelData.accent
                        }
                    }
                    Column {
                        anchors { left: icon.right; leftMargin: 12; right: amount.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        Row {
                            spacing: 6
                            Text { textFormat: Text.PlainText; objectName: "billLabel"; text: row.modelData.label; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 500); color: AppTheme.titleText }
                            Rectangle {
                                objectName: "billChip"
                                visible: row.modelData.chipText !== ""
                                width: chip.width + 10; height: chip.height + 4; radius: AppRadius.r4
                                color: row.modelData.chipTint
                                Text { textFormat: Text.PlainText; id: chip; objectName: "billChipText"; anchors.centerIn: parent; text: row.modelData.chipText; font: AppTextStyles.fontAtScale(11, AppTextStyles.textScale); color: row.modelData.chipColor !== "" ? row.modelData.chipColor : AppTheme.mediaBlack }
                            }
                        }
                        Text {
                            width: parent.width
                            text: row.modelData.secondLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                            color: AppTheme.secondaryText
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: amount
                        objectName: "billAmount"
                        anchors { right: chevron.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                        text: row.modelData.sign + row.modelData.amount
                        font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, 700)
                        color: row.modelData.sign === "+" ? AppTheme.success : AppTheme.titleText
                    }
                    AppIcon {
                        id: chevron
                        anchors { right: parent.right; rightMargin: row.modelData.opensDetail ? 10 : 0; verticalCenter: parent.verticalCenter }
                        visible: row.modelData.opensDetail
                        width: visible ? 16 : 8
                        name: "chevron"; size: 16; color: AppTheme.placeholderText
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: row.modelData.opensDetail
                        onClicked: page.openDetail(row.modelData.item)
                    }
                }
            }
        }
    }
}
