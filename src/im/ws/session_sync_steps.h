#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

// What the sequence after each authentication and the friend events ask of
// the friend list, which the contacts feature owns.
class FriendListSync {
public:
    virtual ~FriendListSync() = default;
    // The friend-list refresh run at once and every 300 s.
    virtual QCoro::Task<void> refreshFriendList() = 0;
    // Drops a friend the server reported deleted from the local cache.
    virtual QCoro::Task<void> removeDeletedFriend(QString friendId, QString conversationId) = 0;
};

// The friend list of a client that has none wired (a client of a test of
// the connection alone): nothing to refresh and nothing to remove, so the
// messages still sync.
class NoFriendListSync final : public FriendListSync {
public:
    QCoro::Task<void> refreshFriendList() override { co_return; }
    QCoro::Task<void> removeDeletedFriend(QString, QString) override { co_return; }
};

// The clean-up of the push registration made after each authentication.
class PushTokenCleanup {
public:
    virtual ~PushTokenCleanup() = default;
    // POST of the VoIP push token clear; true on success.
    virtual QCoro::Task<bool> clearVoipPushToken() = 0;
};

// The clean-up of a client that has none wired: no request is made.
class NoPushTokenCleanup final : public PushTokenCleanup {
public:
    QCoro::Task<bool> clearVoipPushToken() override { co_return false; }
};

}  // namespace qv
