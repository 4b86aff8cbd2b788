/*
 * Finds the user a chat call goes to, trying the conversation's own id keys, then its members,
 * then the message senders. Each later step runs only while the id is still empty, and groups skip
 * the last two. Name and avatar come from the conversation map whichever step found the id.
 */
#include "ui/chat_page/chat_call_start.h"

#include "core/sdk/payload_readers.h"

namespace qv::ui {
namespace {

bool callPresent(const QVariant& v) { return v.isValid() && !v.isNull(); }

// The first key present wins even if its text is empty: {"name": "", "displayName": "Ann"} gives
// "".
QString callFirstPresent(const QVariantMap& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QVariant v = map.value(QLatin1String(key));
        if (callPresent(v)) return toStringOrEmpty(v);
    }
    return {};
}

}  // namespace

ChatCallPeer chatCallPeer(const QVariantMap& conversation, bool isGroup, const QString& myUserId,
                          const QVariantList& messagesNewestFirst) {
    ChatCallPeer peer;
    peer.userId = callFirstPresent(conversation, {"peerId", "peer_user_id", "peerUserId", "userId", "targetId"});
    if (peer.userId.isEmpty() && !isGroup) {
        const QVariant members = conversation.value(QStringLiteral("members"));
        // Another list type, such as QStringList, skips this step.
        if (members.typeId() == QMetaType::QVariantList) {
            for (const QVariant& m : members.toList()) {
                // Stays empty for an entry that is neither text nor a map, which is then passed
                // over.
                QString id;
                if (m.typeId() == QMetaType::QString) {
                    id = m.toString();
                } else if (m.typeId() == QMetaType::QVariantMap) {
                    const QVariantMap map = m.toMap();
                    id = callFirstPresent(map, {"userId", "id"});
                }
                if (!id.isEmpty() && id != myUserId) {
                    peer.userId = id;
                    break;
                }
            }
        }
    }
    if (peer.userId.isEmpty() && !isGroup) {
        // Relies on the newest-first order: the first sender other than me is the latest one.
        for (const QVariant& m : messagesNewestFirst) {
            const QVariantMap message = m.toMap();
            const QString sender = callFirstPresent(message, {"senderId", "sender_id"});
            if (!sender.isEmpty() && sender != myUserId) {
                peer.userId = sender;
                break;
            }
        }
    }
    peer.name = callFirstPresent(conversation, {"name", "displayName"});
    peer.avatar = callFirstPresent(conversation, {"avatar", "avatarUrl"});
    return peer;
}

}  // namespace qv::ui
