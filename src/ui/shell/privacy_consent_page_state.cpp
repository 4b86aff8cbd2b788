/*
 * Holds the state behind a consent page and its refusal dialog, and opens the legal links.
 * Choosing a link starts a coroutine that tries to open it outside the program and, on failure,
 * asks through a signal for the document to be shown inside. Agreeing only emits a signal, and
 * declining raises the dialog until it is closed.
 */
#include "ui/shell/privacy_consent_page_state.h"

#include "core/base/spawn.h"
#include "ui/kit/external_url.h"

namespace qv::ui {
namespace {

// Title and address are taken by value: the coroutine goes on after its caller has returned, when
// references could dangle.
QCoro::Task<void> openOrFallBack(PrivacyConsentPageState* page, LifeGuard::Token alive, QString title, QString url,
                                 std::shared_ptr<UrlOpener> opener) {
    auto open = openExternalUrl(url, std::move(opener));
    const bool opened = co_await std::move(open);
    // The page may be destroyed during the wait, so the token must be tested before the page
    // pointer is used.
    if (opened || !alive || !page->shown()) {
        co_return;
    }
    Q_EMIT page->legalDocumentRequested(title, url);
}

}  // namespace

PrivacyConsentPageState::PrivacyConsentPageState(QObject* parent) : QObject(parent) {}

PrivacyConsentPageState::PrivacyConsentPageState(std::shared_ptr<UrlOpener> opener, QObject* parent)
    : QObject(parent), opener_(std::move(opener)) {}

QString PrivacyConsentPageState::consentText() {
    return QStringLiteral(
        "在使用Quorvane前，请您仔细阅读并同意《用户协议》和《隐私政策》，我们将严格按照政策内容保护"
        "您的个人信息安全。");
}

void PrivacyConsentPageState::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    Q_EMIT shownChanged();
}

void PrivacyConsentPageState::agree() { Q_EMIT agreed(); }

void PrivacyConsentPageState::decline() {
    refusalDialogVisible_ = true;
    Q_EMIT refusalDialogVisibleChanged();
}

void PrivacyConsentPageState::closeRefusalDialog() {
    if (!refusalDialogVisible_) {
        return;
    }
    refusalDialogVisible_ = false;
    Q_EMIT refusalDialogVisibleChanged();
}

void PrivacyConsentPageState::openUserAgreement() { openLegalDocument(QStringLiteral("用户协议"), userAgreementUrl()); }

void PrivacyConsentPageState::openPrivacyPolicy() { openLegalDocument(QStringLiteral("隐私政策"), privacyPolicyUrl()); }

void PrivacyConsentPageState::openLegalDocument(const QString& title, const QString& url) {
    // The token is taken while the page surely exists. opener_ is null for a page built with the
    // parent-only constructor, so the page is passed along too.
    spawn(openOrFallBack(this, guard_.token(), title, url, urlOpenerFor(opener_, this)),
          QStringLiteral("legal document"));
}

}  // namespace qv::ui
