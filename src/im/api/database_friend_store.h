#pragma once

#include <QPointer>

#include "im/api/friend_store.h"

namespace qv {

class ImDatabase;

// The friends table of a store (the process's, or a test's own). A refresh
// can resume after the store it started on is gone (a test's store, closed
// between cases): it then reads nothing and writes nothing.
class DatabaseFriendStore final : public FriendStore {
public:
    explicit DatabaseFriendStore(ImDatabase& db);

    QCoro::Task<QVariantList> getFriends() override;
    QCoro::Task<bool> replaceFriends(QVariantList friends, GroupFriendDao::StillCurrentCheck stillCurrent) override;
    QCoro::Task<void> deleteFriends(QStringList userIds) override;
    // Nothing listens for the table's writes: the lists re-read it on the
    // conversations-changed notice.
    void onFriendsCached() override {}

private:
    QPointer<ImDatabase> db_;
};

}  // namespace qv
