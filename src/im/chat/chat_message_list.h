#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "im/chat/chat_message.h"
#include "im/sync/chat_page_records.h"

namespace qv {

// The message list of one open chat as its records: newest first, ordered
// as chat_message.h says, with the newest confirmed seq kept in step. Every
// change of the list goes through here: merging pages and events, settling
// and failing outgoing entries, taking back unsent ones, recalls and
// deletions. It neither shows nor sends anything: it answers what changed,
// and its owner shows it and tells the connection and the store.
//
// It owns the records. The chat's sync side holds it (as its records) and
// reads the first page and fills holes into it; the chat's controller
// reaches the same object.
class ChatMessageList : public ChatPageRecords {
public:
    explicit ChatMessageList(ChatMessages entries = {});

    // The id of the listed message with that seq, or "".
    QString idOfSeq(qint64 seqId) const;

    // Puts incoming records in (see mergeMessages). Unsent messages the user
    // took back stay out; the ids of their server copies that still have to
    // be deleted for both sides are answered, each once. Records without a
    // sender name or avatar take them from the group's members.
    QStringList merge(ChatMessages incoming, const QHash<QString, QVariantMap>& members);
    // Fills the sender names and avatars of the listed records from the
    // members; true when one changed.
    bool fillSenders(const QHash<QString, QVariantMap>& members);
    // The chat's order (chat_message.h), with the newest confirmed seq.
    void resort() override;

    // The entry at a place changed (and the list resorted when asked);
    // false for a place that holds none.
    bool updateAt(int at, const std::function<void(ChatMessage&)>& change, bool resort = false);
    // The failure marks of an entry, with the list's newest seq of the time.
    void markFailed(ChatMessage& entry) const;
    // The first unconfirmed entry (one not failed yet, when asked), or -1.
    int firstPendingIndex(bool notFailedOnly) const;

    // Pending copies of messages the server has confirmed are dropped; their
    // client message ids are answered (their outbox rows can go).
    QStringList removeGhosts(bool log);
    // Takes out the entries with that id or client message id; the client
    // message ids of the unsent ones among them are answered and stay out
    // of the list from now on.
    QStringList takeBack(const QString& id);
    // A recall marks the message; false when it is not listed.
    bool recall(const QString& messageId, bool silent);
    void remove(const QString& messageId);

private:
    // Unsent messages the user took back (clientMessageId -> whether the
    // server's copy, if one comes, still has to be deleted for the user).
    // Kept after that delete: the acknowledgement or a later page may bring
    // the same copy again.
    QHash<QString, bool> removedClientIds_;
};

// Fills an entry's sender name and avatar from the member list where it
// has none; true when it changed.
bool fillSenderFromMembers(ChatMessage& entry, const QHash<QString, QVariantMap>& members);

}  // namespace qv
