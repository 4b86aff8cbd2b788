pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The consent application: its own navigator with the consent page as the
// home page, an empty title and the text scale fixed at 1. Acceptance
// replaces the consent page by the login page in the same navigator, and
// from then on this view stands for the root view for the rest of the run:
// the deep links and the red-packet claim notices start listening then.
Item {
    id: app
    objectName: "consentApp"

    property Component loginPage
    // What a completed login on that login page shows in place of the stack.
    property Component homePage

    Binding { target: AppTextStyles; property: "textScale"; value: 1.0 }
    Binding { target: ScreenScale; property: "windowHeight"; value: app.height; when: app.height > 0 }

    Rectangle { anchors.fill: parent; color: AppTheme.card }

    AppNavigator {
        id: navigator
        anchors.fill: parent
        initialItem: consentPage
    }

    Component {
        id: consentPage
        PrivacyConsentPage {
            onAgreed: ShellController.acceptConsent()
            onLegalDocumentRequested: (title, url) => navigator.pushPage(legalPage, PageRoutes.Fade,
                                                                         { "title": title, "url": url })
        }
    }
    Component {
        id: legalPage
        LegalDocumentPage { onBack: navigator.popPage() }
    }
    Component {
        id: postConsentRoot
        PostConsentRoot { page: app.loginPage }
    }

    Connections {
        target: ShellController
        function onReplaceConsentRequested() {
            navigator.replaceAll(postConsentRoot)
            listeners.start()
        }
        function onHomeShellRequested() { if (app.homePage) navigator.replaceAll(app.homePage) }
        function onLoginPageRequested() { navigator.replaceAll(postConsentRoot) }
    }

    AppRootState { id: listeners }

    // The message banner over the home shell of this first run too (before
    // the consent no one is signed in, so no message comes).
    InAppBannerView {}

    ToastView { anchors.fill: parent }

    Component.onCompleted: ShellController.navigator = navigator
}
