#pragma once

// A fake of the group pages' friends: each read goes to the test's answer
// (none: no local friends, the server's list refused).

#include <functional>

#include "features/groups/group_friends.h"

namespace qv::test {

class FakeGroupFriends : public GroupFriends {
public:
    std::function<QCoro::Task<QVariantList>()> local;
    std::function<QCoro::Task<QVariantMap>()> server;

    QCoro::Task<QVariantList> localFriends() override {
        if (local) co_return co_await local();
        co_return QVariantList();
    }
    QCoro::Task<QVariantMap> loadFriends() override {
        if (server) co_return co_await server();
        co_return QVariantMap{{QStringLiteral("success"), false}};
    }
};

}  // namespace qv::test
