#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include "data/db/group_friend_dao.h"

namespace qv {

// The friends table of the signed-in user's store, as the friend service
// keeps it: rows are maps with the table's keys.
class FriendStore {
public:
    virtual ~FriendStore() = default;

    virtual QCoro::Task<QVariantList> getFriends() = 0;
    // The server's list written over the table in one transaction; false
    // when stillCurrent said the account changed (the write is rolled back)
    // or there is no store to write to.
    virtual QCoro::Task<bool> replaceFriends(QVariantList friends, GroupFriendDao::StillCurrentCheck stillCurrent) = 0;
    virtual QCoro::Task<void> deleteFriends(QStringList userIds) = 0;
    // The table was written (a refresh's list, a removal).
    virtual void onFriendsCached() = 0;
};

// The table before a store is wired and for tests that do not read it:
// nothing is read, nothing is kept.
class NoFriendStore final : public FriendStore {
public:
    QCoro::Task<QVariantList> getFriends() override;
    QCoro::Task<bool> replaceFriends(QVariantList friends, GroupFriendDao::StillCurrentCheck stillCurrent) override;
    QCoro::Task<void> deleteFriends(QStringList userIds) override;
    void onFriendsCached() override {}
};

}  // namespace qv
