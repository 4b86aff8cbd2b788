#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// The page of a business card message (a person's or a group's card): the
// card's avatar, name and ID, and what can be done with the person behind
// it. Friendship comes from the friend list (the local one, else the
// server's); the friend check only gives the conversation to open. The ID
// is the card's username, else the friend's, else the server profile's,
// else the card's user id. Answers that come after the page closed are
// dropped.
class CardProfileState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool isSelf READ isSelf NOTIFY changed)
    Q_PROPERTY(bool isFriend READ isFriend NOTIFY changed)
    Q_PROPERTY(bool isOfficial READ isOfficial NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString shownId READ shownId NOTIFY changed)
    // "loading", "self", "add" or "message".
    Q_PROPERTY(QString actionArea READ actionArea NOTIFY changed)

public:
    // currentUserId: the signed-in user for tests; empty reads the
    // real-time user info.
    explicit CardProfileState(QObject* parent = nullptr, ApiClient* api = nullptr, QString currentUserId = QString());

    // Starts the load once, with the card's content map and the card
    // message's id (empty from the merged history viewer).
    Q_INVOKABLE void start(const QVariantMap& card, const QString& cardMessageId);
    QCoro::Task<void> load();
    Q_INVOKABLE void sendFriendRequest(const QString& message);
    QCoro::Task<void> sendRequest(QString message);
    // The chat's open arguments for "发送消息".
    Q_INVOKABLE QVariantMap chatArgs() const;

    bool loading() const { return loading_; }
    bool isSelf() const { return isSelf_; }
    bool isFriend() const { return isFriend_; }
    bool isOfficial() const { return isOfficial_; }
    bool sending() const { return sending_; }
    bool isGroup() const;
    QString title() const;
    QString name() const;
    QString avatarUrl() const;
    QString userId() const;
    QString shownId() const;
    QString actionArea() const;
    std::optional<QString> conversationId() const { return conversationId_; }

Q_SIGNALS:
    void changed();
    // type: "success" or "error".
    void toastRequested(const QString& message, const QString& type);

private:
    ApiClient* api_;
    QString currentUserId_;
    QVariantMap card_;
    QString cardMessageId_;
    bool started_ = false;
    bool loading_ = true;
    bool isSelf_ = false;
    bool isFriend_ = false;
    bool isOfficial_ = false;
    bool sending_ = false;
    QString username_;
    std::optional<QString> conversationId_;
};

}  // namespace qv
