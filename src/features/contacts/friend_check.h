#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// The friend check of an open one-to-one chat: decides "isFriend" in the
// chat's contact map, from the local friend cache first and the server
// second. A failed server call never takes a friendship away. The chat
// page owns one per open conversation and runs the check on opening and
// after every change of the local lists.
class FriendCheck : public QObject {
    Q_OBJECT
public:
    static inline const QString kNotFriendWarning = QStringLiteral("对方不是你的好友，请先添加对方为好友后再尝试");

    explicit FriendCheck(QVariantMap contact, QObject* parent = nullptr, ApiClient* api = nullptr);

    // The contact map; every write replaces it with a copy.
    QVariantMap contact() const { return contact_; }
    bool friendship() const { return friendship_; }
    int serverChecks() const { return serverChecks_; }

    QCoro::Task<void> checkFriendship(std::optional<QString> peerId);

    // The send guard: group (1) and official (2) conversations pass, so does
    // an "isFriend" that is exactly true; otherwise the warning is shown
    // (through showWarning) and the answer is false.
    static bool checkCanMessagePeer(const QVariantMap& contact, const std::function<void(QString)>& showWarning);
    // "peerId", else "peerUserId", else "peer_user_id".
    static std::optional<QString> peerIdOf(const QVariantMap& contact);

Q_SIGNALS:
    // The page rebuilds.
    void changed();

private:
    void setIsFriend(bool value);

    QVariantMap contact_;
    bool friendship_ = true;
    int serverChecks_ = 0;
    ApiClient* api_;
};

}  // namespace qv
