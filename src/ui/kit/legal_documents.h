#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace qv::ui {

// The legal-pages server (a build setting) and its two documents.
QString legalPagesBaseUrl();
QString legalUserAgreementUrl();
QString legalPrivacyPolicyUrl();

// The in-app fallback view of one legal document: its name, why it shows no
// content, and its address to copy. It starts no request.
class LegalDocumentPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString introText READ introText NOTIFY changed)
    Q_PROPERTY(QString closingText READ closingText NOTIFY changed)

public:
    using QObject::QObject;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString url() const { return url_; }
    void setUrl(const QString& url);
    QString introText() const;
    QString closingText() const;

Q_SIGNALS:
    void changed();

private:
    QString title_;
    QString url_;
};

}  // namespace qv::ui
