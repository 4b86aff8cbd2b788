import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Shell
import Quorvane.Kit

// The first screen of a start without consent: the logo and name, the
// consent text with the two legal links, "同意" and "不同意".
Item {
    id: page
    objectName: "privacyConsentPage"

    signal agreed()
    signal legalDocumentRequested(string title, string url)

    PrivacyConsentPageState {
        id: pageState
        onAgreed: page.agreed()
        onLegalDocumentRequested: (title, url) => page.legalDocumentRequested(title, url)
    }
    StackView.onRemoved: pageState.shown = false
    Component.onDestruction: pageState.shown = false

    Rectangle { anchors.fill: parent; color: AppTheme.card }

    // Free space above twice the free space in the middle.
    readonly property real freeSpace: Math.max(0, height - header.height - body.height - 16)

    Column {
        id: header
        y: page.freeSpace * 2 / 3
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16

        Item {
            width: 80; height: 80
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {  // soft blue shadow
                anchors.fill: parent; anchors.topMargin: 6; anchors.bottomMargin: -6
                radius: AppRadius.r20; color: AppTheme.accentSoft
            }
            // No mipmaps: the 160 px logo is drawn at half or full size,
            // which linear filtering does well, and a mipmapped texture
            // leaves the atlas and slows the first frame on software GL.
            Image {
                objectName: "consentLogo"
                anchors.fill: parent
                source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/logo_rounded.png"
                fillMode: Image.PreserveAspectCrop
                smooth: true
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "consentProductName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: pageState.productName
            font.pixelSize: AppTextSizes.headline48; font.bold: true
            color: AppTheme.titleText
        }
    }

    Column {
        id: body
        y: header.y + header.height + page.freeSpace / 3
        x: 32
        width: page.width - 64
        spacing: 24

        Text {
            objectName: "consentText"
            width: parent.width
            text: pageState.consentText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
            lineHeight: 1.7
            color: AppTheme.secondaryText
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                textFormat: Text.PlainText
                objectName: "userAgreementLink"
                text: pageState.userAgreementLink
                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 600)
                color: AppTheme.accent
                TapHandler { onTapped: pageState.openUserAgreement() }
            }
            Text { textFormat: Text.PlainText; text: pageState.linkJoiner; font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale); color: AppTheme.secondaryText }
            Text {
                textFormat: Text.PlainText
                objectName: "privacyPolicyLink"
                text: pageState.privacyPolicyLink
                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, 600)
                color: AppTheme.accent
                TapHandler { onTapped: pageState.openPrivacyPolicy() }
            }
        }
        Column {
            width: parent.width
            spacing: 12
            AppButton {
                objectName: "consentAgreeButton"
                kind: "primary"
                width: parent.width; height: 44
                text: pageState.agreeText
                onClicked: pageState.agree()
            }
            AppButton {
                objectName: "consentDeclineButton"
                width: parent.width; height: 44
                text: pageState.declineText
                onClicked: pageState.decline()
            }
        }
    }

    // The refusal dialog is made on the first refusal: a start shows none,
    // and a hidden dialog still costs its objects at the first frame. What
    // the loader makes sees no id of this file: the page's state and width
    // are bound into it from here, just after it is made.
    component RefusalHost: Item {
        id: host
        property PrivacyConsentPageState pageState
        property real pageWidth
        AppDialog {
            id: refusal
            objectName: "refusalDialog"
            parent: T.Overlay.overlay
            anchors.centerIn: parent
            modal: true
            width: Math.min(300, host.pageWidth - 48)
            topPadding: AppSpacing.s8
            visible: host.pageState?.refusalDialogVisible ?? false
            closePolicy: Popup.NoAutoClose
            onClosed: host.pageState.closeRefusalDialog()

            header: Text {
                textFormat: Text.PlainText
                objectName: "refusalDialogTitle"
                topPadding: AppSpacing.s20
                text: host.pageState?.refusalTitle ?? ""
                horizontalAlignment: Text.AlignHCenter
                font: AppTextStyles.title34
                color: AppTheme.titleText
            }
            contentItem: Text {
                objectName: "refusalDialogText"
                text: host.pageState?.refusalText ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
                lineHeight: 1.45
                color: AppTheme.titleText
            }
            footer: Item {
                implicitHeight: 48
                Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
                AppButton {
                    objectName: "refusalConfirmButton"
                    kind: "primary"
                    flat: true
                    anchors.fill: parent
                    anchors.topMargin: 1
                    text: host.pageState?.refusalButton ?? ""
                    onClicked: host.pageState.closeRefusalDialog()
                }
            }
        }
    }
    Loader {
        id: refusalHost
        active: false
        sourceComponent: Component { RefusalHost {} }
    }
    Binding { target: refusalHost.item; property: "pageState"; value: pageState; restoreMode: Binding.RestoreNone }
    Binding { target: refusalHost.item; property: "pageWidth"; value: page.width; restoreMode: Binding.RestoreNone }
    Connections {
        target: pageState
        function onRefusalDialogVisibleChanged() { if (pageState.refusalDialogVisible) refusalHost.active = true }
    }
}
