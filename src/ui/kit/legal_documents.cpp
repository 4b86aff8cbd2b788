#include "ui/kit/legal_documents.h"

#ifndef QV_LEGAL_PAGES_BASE_URL
#define QV_LEGAL_PAGES_BASE_URL "https://legal.quorvane.example"
#endif

namespace qv::ui {

QString legalPagesBaseUrl() {
    QString base = QStringLiteral(QV_LEGAL_PAGES_BASE_URL);
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QString legalUserAgreementUrl() { return legalPagesBaseUrl() + QStringLiteral("/user_agreement.html"); }

QString legalPrivacyPolicyUrl() { return legalPagesBaseUrl() + QStringLiteral("/privacy_policy.html"); }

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
           QStringLiteral("。为避免在您同意前启动网络、WebView 或第三方 SDK，本页面仅展示协议访问地址。");
}

QString LegalDocumentPageState::closingText() const {
    return QStringLiteral("同意后，Quorvane将按照上述") + title_ +
           QStringLiteral(
               "以及隐私政策所说明的范围，为登录、消息通信、通知提醒、安全风控、问题诊断等必要功能"
               "初始化相关服务。");
}

}  // namespace qv::ui
