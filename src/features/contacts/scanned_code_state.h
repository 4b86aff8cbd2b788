#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// The page a recognised QR code opens: a user invite looks the user up and
// shows the user page, a group invite the landing page, another web
// address the link page, and anything else the text itself. A user the
// server does not know is told in a toast. Answers after the page closed
// are dropped.
class ScannedCodeState : public QObject {
    Q_OBJECT
    // "user", "group", "web" or "text".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString value READ value NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The invited user, ids filled; empty until found.
    Q_PROPERTY(QVariantMap user READ user NOTIFY changed)

public:
    explicit ScannedCodeState(QObject* parent = nullptr, ApiClient* api = nullptr);

    Q_INVOKABLE void start(const QString& scanned);
    QCoro::Task<void> lookUpUser(QString userId);

    QString kind() const { return kind_; }
    QString value() const { return value_; }
    QString title() const { return title_; }
    bool loading() const { return loading_; }
    QVariantMap user() const { return user_; }

Q_SIGNALS:
    void changed();
    void toastRequested(const QString& message, const QString& type);

private:
    ApiClient* api_;
    bool started_ = false;
    QString kind_ = QStringLiteral("text");
    QString value_;
    QString title_;
    bool loading_ = false;
    QVariantMap user_;
};

}  // namespace qv
