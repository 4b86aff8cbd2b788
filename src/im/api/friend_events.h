#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace qv {

// The friend side of the real-time connection: the friend requests
// received and accepted (not the deletions), the conversation list's
// re-read, and commands sent as they are.
class FriendEvents {
public:
    using Listener = std::function<void(QVariantMap)>;

    virtual ~FriendEvents() = default;
    // Listens for the life of ctx; the answer is invalid when nothing will
    // arrive.
    virtual QMetaObject::Connection onFriendEvent(QObject* ctx, Listener listener) = 0;
    // The local conversations changed: the lists re-read them.
    virtual void notifyConversationsChanged() = 0;
    virtual void sendJson(QString text) = 0;
};

// The friend events where no connection is wired (before sign-in, a page
// shown alone): nothing arrives, nothing is sent.
class NoFriendEvents final : public FriendEvents {
public:
    QMetaObject::Connection onFriendEvent(QObject*, Listener) override { return {}; }
    void notifyConversationsChanged() override {}
    void sendJson(QString) override {}
};

}  // namespace qv
