#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// The profile of a user found by search, a scanned code or an invite link:
// the server's map as given, the friendship asked once. Its main action is
// the friend request; a sent request closes the page. Answers that arrive
// after the page closed are dropped.
class UserInfoPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool isFriend READ isFriend NOTIFY changed)
    Q_PROPERTY(bool isOfficial READ isOfficial NOTIFY changed)
    Q_PROPERTY(bool isSelf READ isSelf NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString shownId READ shownId NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(int gender READ gender NOTIFY changed)
    // "self" (the "这是你自己" card), "add" or "message".
    Q_PROPERTY(QString actionArea READ actionArea NOTIFY changed)

public:
    explicit UserInfoPageState(QObject* parent = nullptr, ApiClient* api = nullptr, QString currentUserId = QString());

    Q_INVOKABLE void start(const QVariantMap& user);
    QCoro::Task<void> load();
    Q_INVOKABLE void sendFriendRequest(const QString& message);
    QCoro::Task<void> sendRequest(QString message);
    Q_INVOKABLE QVariantMap chatArgs() const;

    bool loading() const { return loading_; }
    bool isFriend() const { return isFriend_; }
    bool isOfficial() const { return isOfficial_; }
    bool isSelf() const { return isSelf_; }
    bool sending() const { return sending_; }
    QString userId() const;
    QString name() const;
    QString shownId() const;
    QString avatar() const;
    int gender() const;
    QString actionArea() const;

Q_SIGNALS:
    void changed();
    void toastRequested(const QString& message, const QString& type);
    // A request went out: the page closes.
    void closeRequested();

private:
    ApiClient* api_;
    QString currentUserId_;
    bool started_ = false;
    QVariantMap user_;
    bool loading_ = true;
    bool isFriend_ = false;
    bool isOfficial_ = false;
    bool isSelf_ = false;
    bool sending_ = false;
    std::optional<QString> conversationId_;
};

}  // namespace qv
