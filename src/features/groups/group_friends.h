#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

// Where the group pages take the user's friends from: the local friends
// table and the server's list ({success, data}). The composition root binds
// the friend service; unbound entries answer nothing.
struct GroupFriendsSource {
    std::function<QCoro::Task<QVariantList>()> localFriends;
    std::function<QCoro::Task<QVariantMap>()> loadFriends;

    static GroupFriendsSource& slot();
};

// The local friends; when there are none, the server's list (none when
// that request fails). A non-empty local list is answered at once and the
// server's list is still fetched, unawaited, so that the table catches up.
QCoro::Task<QVariantList> loadGroupFriends(GroupFriendsSource source);

// The friend-map readers of the group pages.
QString groupFriendId(const QVariantMap& f);      // userId, else id
QString groupFriendName(const QVariantMap& f);    // displayName, else name
QString groupFriendAvatar(const QVariantMap& f);  // avatarUrl, else avatar

}  // namespace qv
