#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "im/content/content_types.h"
#include "im/sync/chat_message_record.h"

namespace qv {

// The in-memory list of an open conversation: ChatMessage records, newest
// first.
//
// Order: by ordering seq, then createdAt, both descending. The ordering seq
// is the seqId, except for a failed unconfirmed entry, which sits directly
// above the newest message that existed when it failed (failedAtMaxSeqId,
// else the list's current maximum, plus one). Unconfirmed entries that have
// not failed are the newest.

// The largest seqId among confirmed entries; 0 when there is none.
qint64 maxConfirmedSeqId(const ChatMessages& messages);

// Negative when a comes first (is newer), positive when b does, 0 when the
// two are equal in both keys.
int compareMessagesNewestFirst(const ChatMessage& a, const ChatMessage& b, qint64 fallbackMax);
void sortMessages(ChatMessages& messages, qint64 fallbackMax);

// Puts incoming items into the list, in the order handed in:
// - an item with a clientMessageId replaces the first entry whose id or
//   clientMessageId is that value, unless the item is unconfirmed and the
//   entry confirmed (a pending copy never replaces a confirmed message);
// - otherwise an item whose id is already listed is dropped (the first copy
//   wins);
// - a confirmed item with a new id but a seqId already listed is kept too.
// Then sorts, and answers the new highest confirmed seqId.
qint64 mergeMessages(ChatMessages& messages, const ChatMessages& incoming, qint64 fallbackMax);

// The time label of a message: "刚刚" without a time, "HH:mm" today,
// "M月d日 HH:mm" this year, else "yyyy年M月d日 HH:mm" (local time).
QString formatMessageTime(const QVariant& createdAtMs);

// A group member's name: myNickname, else displayName / display_name;
// none for a member without one (or no member).
std::optional<QString> memberDisplayName(const std::optional<QVariantMap>& member);
QString memberDisplayNameOrEmpty(const std::optional<QVariantMap>& member);

// The text shown to the user when the server refused a message: a
// refusal for not being friends reads as one sentence that says what to do.
QString friendlySendFailureText(const QString& reason);

// What the item of a server message payload is built from besides the
// payload itself.
struct ChatMessageContext {
    QString myUserId;
    // Group members by user id.
    QHash<QString, QVariantMap> members;
    // The open conversation's map ("peer_remark", "peerRemark", "name").
    QVariantMap conversation;
};

// The list item of a message payload of a server event ("new_message",
// acknowledgements, history and sync pages). Names missing from the payload
// are taken from the group members; a quoted message's sender name is
// repaired the same way, or from the conversation for the peer.
ChatMessage chatMessageFromEvent(const QVariantMap& payload, const ChatMessageContext& context);

}  // namespace qv
