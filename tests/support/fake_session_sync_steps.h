#pragma once

// Fakes of what the connection's sync asks of the friend list and of the
// push registration: each records its calls and answers what the test set.

#include <QStringList>
#include <utility>

#include "im/ws/session_sync_steps.h"
#include "support/copied.h"

namespace qv::test {

struct FakeFriendListSync : FriendListSync {
    int refreshes = 0;
    // "friendId/conversationId" of each removal, in order.
    QStringList removed;

    QCoro::Task<void> refreshFriendList() override {
        ++refreshes;
        co_return;
    }
    QCoro::Task<void> removeDeletedFriend(QString friendId, QString conversationId) override {
        removed.append(friendId + QLatin1Char('/') + conversationId);
        co_return;
    }
};

struct FakePushTokenCleanup : PushTokenCleanup {
    explicit FakePushTokenCleanup(bool answer = true) : cleared(answer) {}
    bool cleared;
    int calls = 0;

    QCoro::Task<bool> clearVoipPushToken() override {
        ++calls;
        co_return test::copied(cleared);
    }
};

}  // namespace qv::test
