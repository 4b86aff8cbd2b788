#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// The profile of another user as reached from inside the app (a contact, a
// chat's peer, a group member): the server's profile, the local remark and
// the friendship decide what the page offers. Opened with a contact's map
// it shows that map at once as a friend and merges the server's profile
// when it arrives; opened with an id it loads first (retrying the profile
// once, then falling back to the local conversation's peer name and
// picture). Answers that arrive after the page closed are dropped.
class UserProfileState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool isFriend READ isFriend NOTIFY changed)
    Q_PROPERTY(bool isOfficial READ isOfficial NOTIFY changed)
    Q_PROPERTY(bool isSelf READ isSelf NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QVariantMap profile READ profile NOTIFY changed)
    Q_PROPERTY(QString userId READ pageUserId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString remark READ remark NOTIFY changed)
    // The remark when there is one, else the name.
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    Q_PROPERTY(QString shownId READ shownId NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(int gender READ gender NOTIFY changed)
    // "none" (own profile), "add" (the add-friend row) or "message".
    Q_PROPERTY(QString actionArea READ actionArea NOTIFY changed)

public:
    // currentUserId: the signed-in user for tests; empty reads the
    // real-time user info on every question.
    explicit UserProfileState(QObject* parent = nullptr, ApiClient* api = nullptr, QString currentUserId = QString());

    // Starts the load once: with the opener's user map (may be empty) or the
    // user id, and the group a friend request names.
    Q_INVOKABLE void start(const QVariantMap& user, const QString& userId, const QString& fromGroupId);
    QCoro::Task<void> load();
    Q_INVOKABLE void sendFriendRequest(const QString& message);
    QCoro::Task<void> sendRequest(QString message);
    // The chat's open arguments for "发消息".
    Q_INVOKABLE QVariantMap chatArgs() const;
    // What the friend settings page is opened with.
    Q_INVOKABLE QVariantMap settingsArgs() const;

    bool loading() const { return loading_; }
    bool isFriend() const { return isFriend_; }
    bool isOfficial() const { return isOfficial_; }
    bool isSelf() const;
    bool sending() const { return sending_; }
    QVariantMap profile() const { return profile_; }
    std::optional<QString> conversationId() const { return conversationId_; }
    QString pageUserId() const;
    QString name() const;
    QString remark() const;
    QString shownName() const;
    QString shownId() const;
    QString avatar() const;
    int gender() const;
    QString actionArea() const;

Q_SIGNALS:
    void changed();
    // type: "success", "error", "info".
    void toastRequested(const QString& message, const QString& type);

private:
    QCoro::Task<void> loadById(QString userId);
    QCoro::Task<void> loadWithUser(QVariantMap user);
    void markOfficial();

    ApiClient* api_;
    QString currentUserId_;
    bool started_ = false;
    QVariantMap startUser_;
    QString userIdArg_;
    QString fromGroupId_;
    bool loading_ = true;
    bool isFriend_ = false;
    bool isOfficial_ = false;
    bool sending_ = false;
    QVariantMap profile_;
    std::optional<QString> conversationId_;
};

}  // namespace qv
