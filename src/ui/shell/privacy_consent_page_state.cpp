#include "ui/shell/privacy_consent_page_state.h"

#include "core/base/spawn.h"
#include "ui/shell/external_url.h"

#ifndef QV_LEGAL_PAGES_BASE_URL
#define QV_LEGAL_PAGES_BASE_URL "https://legal.quorvane.example"
#endif

namespace qv::ui {
namespace {

QCoro::Task<void> openOrFallBack(PrivacyConsentPageState* page, LifeGuard::Token alive,
                                 QString title, QString url) {
    auto open = openExternalUrl(url);
    const bool opened = co_await std::move(open);
    if (opened || !alive || !page->shown()) {
        co_return;
    }
    Q_EMIT page->legalDocumentRequested(title, url);
}

}  // namespace

PrivacyConsentPageState::PrivacyConsentPageState(QObject* parent) : QObject(parent) {}

QString PrivacyConsentPageState::consentText() {
    return QStringLiteral(
        "在使用Quorvane前，请您仔细阅读并同意《用户协议》和《隐私政策》，我们将严格按照政策内容保护"
        "您的个人信息安全。");
}

QString PrivacyConsentPageState::legalBaseUrl() {
    QString base = QStringLiteral(QV_LEGAL_PAGES_BASE_URL);
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QString PrivacyConsentPageState::userAgreementUrl() {
    return legalBaseUrl() + QStringLiteral("/user_agreement.html");
}
QString PrivacyConsentPageState::privacyPolicyUrl() {
    return legalBaseUrl() + QStringLiteral("/privacy_policy.html");
}

void PrivacyConsentPageState::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    Q_EMIT shownChanged();
}

void PrivacyConsentPageState::agree() {
    Q_EMIT agreed();
}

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

void PrivacyConsentPageState::openUserAgreement() {
    openLegalDocument(QStringLiteral("用户协议"), userAgreementUrl());
}

void PrivacyConsentPageState::openPrivacyPolicy() {
    openLegalDocument(QStringLiteral("隐私政策"), privacyPolicyUrl());
}

void PrivacyConsentPageState::openLegalDocument(const QString& title, const QString& url) {
    spawn(openOrFallBack(this, guard_.token(), title, url), QStringLiteral("legal document"));
}

void LegalDocumentPageState::setTitle(const QString& title) {
    if (title == title_) {
        return;
    }
    title_ = title;
    Q_EMIT changed();
}

void LegalDocumentPageState::setUrl(const QString& url) {
    if (url == url_) {
        return;
    }
    url_ = url;
    Q_EMIT changed();
}

QString LegalDocumentPageState::introText() const {
    return QStringLiteral("请您在同意前仔细阅读") + title_ +
           QStringLiteral(
               "。为避免在您同意前启动网络、WebView 或第三方 SDK，本页面仅展示协议访问地址。");
}

QString LegalDocumentPageState::closingText() const {
    return QStringLiteral("同意后，Quorvane将按照上述") + title_ +
           QStringLiteral(
               "以及隐私政策所说明的范围，为登录、消息通信、通知提醒、安全风控、问题诊断等必要功能"
               "初始化相关服务。");
}

}  // namespace qv::ui
