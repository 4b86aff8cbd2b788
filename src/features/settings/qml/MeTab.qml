pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Settings

// Tab "我": the signed-in user's head (cached profile, then the
// connection's user info), the six entries to the user's own pages, the
// version line and the live connection block. On wide layouts an entry's
// page becomes the root of the detail pane, on narrow ones a route.
Rectangle {
    id: me
    objectName: "meTab"
    color: AppTheme.groupedBackground

    readonly property MeTabState state: SettingsUi.createMeTabState(me)
    readonly property real windowWidth: Window.width
    function isWide() { return LayoutModes.isWide(me.windowWidth) }

    // The page as the pane's root on wide layouts, else a route.
    function openFromMeTab(component, properties) {
        if (component === null || component.status !== Component.Ready)
            return
        const page = component.createObject(null, properties)
        if (page === null)
            return
        if (me.isWide())
            DetailPane.openDetailPage(me, page)
        else
            DetailPane.pushRoute(me, page)
    }
    function featureComponent(feature) {
        const url = FeaturePages.urlOf(feature)
        return String(url) === "" ? null : Qt.createComponent(url)
    }

    function openEntry(index) {
        const wide = me.isWide()
        switch (index) {
        case 0: me.openFromMeTab(myQrCodePage, { openedWide: wide }); break
        case 1: me.openFromMeTab(accountSecurityPage, { openedWide: wide }); break
        case 2: me.openFromMeTab(inviteCodePage, {}); break
        case 3: me.openFromMeTab(me.featureComponent(FeaturePages.Points), { wideLayout: wide }); break
        case 4: me.openFromMeTab(me.featureComponent(FeaturePages.Wallet), {}); break
        case 5: me.openFromMeTab(settingsPage, { openedWide: wide }); break
        }
    }
    function tapEntry(index) {
        if (entries.get(index).gated && YouthModeService.enabled) {
            me.showYouthRestrictedDialog()
            return
        }
        me.openEntry(index)
    }
    function showYouthRestrictedDialog() { youthRestricted.open() }

    function openEditProfile() {
        if (!me.state.hasCurrentUser)
            return
        const component = me.featureComponent(FeaturePages.EditProfile)
        if (component === null || component.status !== Component.Ready)
            return
        const wide = me.isWide()
        const page = component.createObject(null, { user: me.state.currentUser, wideLayout: wide })
        if (page === null)
            return
        // A plain push: in the pane on wide layouts, a route otherwise.
        DetailPane.pushDetailPage(me, page)
    }
    function openAvatarViewer() {
        if (me.state.avatarUrl === "")
            return
        const page = avatarViewerPage.createObject(null, { avatarUrl: me.state.avatarUrl })
        if (me.isWide())
            DetailPane.pushDetailPage(me, page)
        else
            DetailPane.pushFadeRoute(me, page)
    }

    Component { id: myQrCodePage; MyQrCodePage {} }
    Component { id: accountSecurityPage; AccountSecurityPage {} }
    Component { id: inviteCodePage; InviteCodePage {} }
    Component { id: settingsPage; SettingsPage {} }
    Component { id: avatarViewerPage; AvatarViewerPage {} }

    // A row names its tokens: a list element holds no bindings.
    ListModel {
        id: entries
        ListElement { name: "meMyQrCodeRow"; title: "我的名片"; icon: "qrCode"; tint: "accentTint"; ink: "accent"; gated: false }
        ListElement { name: "meAccountSecurityRow"; title: "账号与安全"; icon: "shield"; tint: "successTint"; ink: "success"; gated: false }
        ListElement { name: "meInviteCodeRow"; title: "邀请码"; icon: "ticket"; tint: "violetTint"; ink: "violet"; gated: false }
        ListElement { name: "mePointsRow"; title: "积分消耗"; icon: "coins"; tint: "warningTint"; ink: "warning"; gated: true }
        ListElement { name: "meWalletRow"; title: "钱包"; icon: "wallet"; tint: "dangerTint"; ink: "danger"; gated: true }
        ListElement { name: "meSettingsRow"; title: "设置"; icon: "gear"; tint: "secondaryFill"; ink: "bodyText"; gated: false }
    }

    Flickable {
        id: scroller
        objectName: "meTabScroll"
        anchors.fill: parent
        contentHeight: body.height
        clip: true

        Column {
            id: body
            width: scroller.width

            Item {
                id: head
                objectName: "meProfileHead"
                width: parent.width
                height: 350
                opacity: 0
                NumberAnimation { target: head; property: "opacity"; from: 0; to: 1; duration: 400; running: true }

                // The decorative background: soft circles under a light
                // blue veil that fades into the page colour at the bottom.
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0; color: AppTheme.accentTintStrong }
                        GradientStop { position: 1; color: AppTheme.accentTint }
                    }
                }
                Rectangle { x: parent.width * 0.62; y: -60; width: 260; height: 260; radius: width / 2; color: AppTheme.onMediaFillPressed }
                Rectangle { x: -70; y: 120; width: 200; height: 200; radius: width / 2; color: AppTheme.onMediaFillRaised }
                Rectangle { anchors.fill: parent; color: AppTheme.accentMedium; opacity: 0.25 }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 90
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(AppTheme.groupedBackground.r, AppTheme.groupedBackground.g, AppTheme.groupedBackground.b, 0) }
                        GradientStop { position: 1; color: AppTheme.groupedBackground }
                    }
                }

                Item {
                    id: gear
                    objectName: "meGearButton"
                    anchors { right: parent.right; rightMargin: 16; top: parent.top; topMargin: 10 }
                    width: 40; height: 40
                    AppIcon {
                        anchors.centerIn: parent
                        name: "gear"
                        size: 24
                        color: AppTheme.titleText
                    }
                    MouseArea { anchors.fill: parent; onClicked: me.openEditProfile() }
                }

                Column {
                    anchors { top: parent.top; topMargin: 60; horizontalCenter: parent.horizontalCenter }
                    spacing: 12
                    Rectangle {
                        id: avatarRing
                        objectName: "meAvatar"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 96; height: 96; radius: width / 2
                        color: AppTheme.accentTint
                        border.color: AppTheme.accent
                        border.width: 3
                        AvatarView {
                            anchors.centerIn: parent
                            size: 88
                            radius: -1
                            name: me.state.nameText
                            avatarUrl: me.state.avatarUrl
                        }
                        MouseArea { anchors.fill: parent; onClicked: me.openAvatarViewer() }
                    }
                    Text {
                        objectName: "meDisplayName"
                        // The size the app-wide text scale gives the name.
                        readonly property real shownPixelSize: font.pixelSize
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, me.width - 64)
                        horizontalAlignment: Text.AlignHCenter
                        text: me.state.nameText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: AppTextStyles.fontAtScale(20, AppTextStyles.textScale, 700)
                        color: AppTheme.titleText
                    }
                    Text {
                        objectName: "meAccountLine"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: me.state.accountText
                        textFormat: Text.PlainText
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                        color: AppTheme.bodyText
                    }
                }
            }

            Column {
                id: entryColumn
                x: 16
                width: parent.width - 32
                spacing: 10
                Repeater {
                    model: entries
                    delegate: Item {
                        id: entry
                        required property int index
                        required property string name
                        required property string title
                        required property string icon
                        required property string tint
                        required property string ink
                        objectName: name
                        width: entryColumn.width
                        height: 60
                        opacity: 0
                        SequentialAnimation {
                            running: true
                            PauseAnimation { duration: 60 * entry.index }
                            NumberAnimation { target: entry; property: "opacity"; from: 0; to: 1; duration: 300 }
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: AppRadius.r14
                            color: AppTheme.card
                            opacity: entryArea.pressed ? 0.6 : 1
                        }
                        Rectangle {
                            id: iconBox
                            anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                            width: 34; height: 34; radius: AppRadius.r10
                            color: AppTheme[entry.tint]
                            AppIcon { anchors.centerIn: parent; name: entry.icon; color: AppTheme[entry.ink]; size: 20 }
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors { left: iconBox.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
                            text: entry.title
                            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale, 500)
                            color: AppTheme.titleText
                        }
                        AppIcon {
                            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                            name: "chevron"; size: 16; color: AppTheme.placeholderText
                        }
                        MouseArea { id: entryArea; anchors.fill: parent; onClicked: me.tapEntry(entry.index) }
                    }
                }
            }

            Item { width: 1; height: 24 }

            Text {
                textFormat: Text.PlainText
                objectName: "meVersionLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: me.state.versionLine
                font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                color: AppTheme.secondaryText
            }

            Item { width: 1; height: 8 }

            // The connection block: rebuilt only when status, round-trip
            // time or node id give other lines.
            Column {
                objectName: "meConnectionBlock"
                width: parent.width
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "meConnectionStatus"
                    width: parent.width - 32
                    x: 16
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: me.state.statusLine
                    font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                    color: AppTheme.secondaryText
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "meConnectionNode"
                    visible: text.length > 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: me.state.nodeLine
                    font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                    color: AppTheme.secondaryText
                }
                Rectangle {
                    objectName: "meReconnectButton"
                    visible: me.state.connectionButton !== 0
                    readonly property bool active: me.state.connectionButton === 2
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 120; height: 34; radius: AppRadius.r17
                    color: active ? AppTheme.accent : AppTheme.controlBorder
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: parent.active ? "点击重连" : "连接中…"
                        color: AppTheme.onAccent
                        font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: parent.active
                        onClicked: {
                            AppToast.show("正在重连…")
                            me.state.requestManualReconnect()
                        }
                    }
                }
            }

            Item { width: 1; height: 100 }
        }
    }

    YouthModeNoticeDialog { id: youthRestricted }
}
