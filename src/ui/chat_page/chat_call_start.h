#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace qv::ui {

// Who a call from a chat goes to, and how it is shown while ringing.
struct ChatCallPeer {
    QString userId;
    QString name;
    QString avatar;
};

// The peer of a conversation: the first of peerId, peer_user_id, peerUserId,
// userId, targetId; else, outside groups, the first member (text, or a map's
// userId / id) that is not me, then the newest sender that is not me. An
// empty userId when none is found.
ChatCallPeer chatCallPeer(const QVariantMap& conversation, bool isGroup, const QString& myUserId,
                          const QVariantList& messagesNewestFirst);

}  // namespace qv::ui
