#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

// Where the group pages take the user's friends from: the local friends
// table and the server's list ({success, data}).
class GroupFriends {
public:
    virtual ~GroupFriends() = default;
    virtual QCoro::Task<QVariantList> localFriends() = 0;
    virtual QCoro::Task<QVariantMap> loadFriends() = 0;
};

// No friend service (a page shown alone, tests that need none): no local
// friends and no server list, so there is nobody to invite.
class NoGroupFriends final : public GroupFriends {
public:
    QCoro::Task<QVariantList> localFriends() override { co_return QVariantList(); }
    QCoro::Task<QVariantMap> loadFriends() override { co_return QVariantMap{{QStringLiteral("success"), false}}; }
};

// The local friends; when there are none, the server's list (none when
// that request fails). A non-empty local list is answered at once and the
// server's list is still fetched, unawaited, so that the table catches up.
QCoro::Task<QVariantList> loadGroupFriends(std::shared_ptr<GroupFriends> source);

// The friend-map readers of the group pages.
QString groupFriendId(const QVariantMap& f);      // userId, else id
QString groupFriendName(const QVariantMap& f);    // displayName, else name
QString groupFriendAvatar(const QVariantMap& f);  // avatarUrl, else avatar

}  // namespace qv
