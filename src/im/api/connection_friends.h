#pragma once

#include <QPointer>

#include "im/api/friend_events.h"

namespace qv {

class WsClient;

// The friend events of a signed-in account's connection; once the client
// is gone nothing arrives and nothing is sent.
class ConnectionFriendEvents final : public FriendEvents {
public:
    explicit ConnectionFriendEvents(WsClient* ws);

    QMetaObject::Connection onFriendEvent(QObject* ctx, Listener listener) override;
    void notifyConversationsChanged() override;
    void sendJson(QString text) override;

private:
    QPointer<WsClient> ws_;
};

}  // namespace qv
