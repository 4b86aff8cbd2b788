#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <memory>

#include "core/base/life_guard.h"
#include "ui/kit/legal_documents.h"

namespace qv::ui {

class UrlOpener;

// The consent page: its texts, the refusal dialog and the legal links. A link
// goes to the system browser; when that fails and the page is still shown,
// the page asks its view to push the in-app legal document page. The page
// starts nothing itself: agreeing is reported to whoever shows it.
class PrivacyConsentPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString consentText READ consentText CONSTANT)
    Q_PROPERTY(QString userAgreementLink READ userAgreementLink CONSTANT)
    Q_PROPERTY(QString privacyPolicyLink READ privacyPolicyLink CONSTANT)
    Q_PROPERTY(QString linkJoiner READ linkJoiner CONSTANT)
    Q_PROPERTY(QString agreeText READ agreeText CONSTANT)
    Q_PROPERTY(QString declineText READ declineText CONSTANT)
    Q_PROPERTY(QString refusalTitle READ refusalTitle CONSTANT)
    Q_PROPERTY(QString refusalText READ refusalText CONSTANT)
    Q_PROPERTY(QString refusalButton READ refusalButton CONSTANT)
    Q_PROPERTY(bool refusalDialogVisible READ refusalDialogVisible NOTIFY refusalDialogVisibleChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    // The page of a view: its links go to the opener of its engine.
    explicit PrivacyConsentPageState(QObject* parent = nullptr);
    // A page made in C++: to the one it is handed.
    explicit PrivacyConsentPageState(std::shared_ptr<UrlOpener> opener, QObject* parent = nullptr);

    static QString productName() { return QStringLiteral("Quorvane"); }
    static QString consentText();
    static QString userAgreementLink() { return QStringLiteral("《用户协议》"); }
    static QString privacyPolicyLink() { return QStringLiteral("《隐私政策》"); }
    static QString linkJoiner() { return QStringLiteral(" 和 "); }
    static QString agreeText() { return QStringLiteral("同意"); }
    static QString declineText() { return QStringLiteral("不同意"); }
    static QString refusalTitle() { return QStringLiteral("提示"); }
    static QString refusalText() { return QStringLiteral("您需要同意用户协议和隐私政策后才能使用本应用。"); }
    static QString refusalButton() { return QStringLiteral("确定"); }

    static QString legalBaseUrl() { return legalPagesBaseUrl(); }
    static QString userAgreementUrl() { return legalUserAgreementUrl(); }
    static QString privacyPolicyUrl() { return legalPrivacyPolicyUrl(); }

    bool refusalDialogVisible() const { return refusalDialogVisible_; }
    bool shown() const { return shown_; }
    void setShown(bool shown);

    Q_INVOKABLE void agree();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void closeRefusalDialog();
    Q_INVOKABLE void openUserAgreement();
    Q_INVOKABLE void openPrivacyPolicy();

Q_SIGNALS:
    void agreed();
    void legalDocumentRequested(const QString& title, const QString& url);
    void refusalDialogVisibleChanged();
    void shownChanged();

private:
    void openLegalDocument(const QString& title, const QString& url);

    std::shared_ptr<UrlOpener> opener_;
    bool refusalDialogVisible_ = false;
    bool shown_ = true;
    LifeGuard guard_;
};

}  // namespace qv::ui
