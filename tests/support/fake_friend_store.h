#pragma once

// A fake of the friends table: each call is written down and goes to the
// answer a test gives it; one left empty goes to the fallback table when
// there is one, else answers as an empty table would (no friends, nothing
// kept). The table's writes are counted.

#include <QStringList>
#include <functional>
#include <memory>

#include "im/api/friend_store.h"

namespace qv::test {

class FakeFriendStore : public FriendStore {
public:
    std::function<QCoro::Task<QVariantList>()> friends;
    std::function<QCoro::Task<bool>(QVariantList friends, GroupFriendDao::StillCurrentCheck stillCurrent)> replacing;
    std::function<QCoro::Task<void>(QStringList userIds)> deleting;

    // Where a call without an answer goes (none: the empty table's answer).
    std::shared_ptr<FriendStore> fallback;
    // Each call by its name, in the order made.
    QStringList calls;
    int cacheWrites = 0;

    QCoro::Task<QVariantList> getFriends() override {
        calls << QStringLiteral("getFriends");
        if (friends) co_return co_await friends();
        if (fallback) co_return co_await fallback->getFriends();
        co_return QVariantList();
    }
    QCoro::Task<bool> replaceFriends(QVariantList list, GroupFriendDao::StillCurrentCheck stillCurrent) override {
        calls << QStringLiteral("replaceFriends");
        if (replacing) co_return co_await replacing(std::move(list), std::move(stillCurrent));
        if (fallback) co_return co_await fallback->replaceFriends(std::move(list), std::move(stillCurrent));
        co_return false;
    }
    QCoro::Task<void> deleteFriends(QStringList userIds) override {
        calls << QStringLiteral("deleteFriends");
        if (deleting)
            co_await deleting(std::move(userIds));
        else if (fallback)
            co_await fallback->deleteFriends(std::move(userIds));
    }
    void onFriendsCached() override {
        ++cacheWrites;
        if (fallback) fallback->onFriendsCached();
    }
};

}  // namespace qv::test
