#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "im/sync/chat_message_record.h"

namespace qv {

// The records of one open chat's list, newest first, and what follows from
// them: the newest confirmed seq and the ids the page has shown. The chat's
// sync side holds them; the chat's message list (im/chat) is this with the
// chat's full order and its take-back filter, so that one object owns the
// records whichever page reads them.
//
// Here the order is by seq alone and a merge only replaces and appends:
// enough for a page that is synchronised without a screen.
class ChatPageRecords {
public:
    // Records as they are, in the order given; the newest seq follows them.
    explicit ChatPageRecords(ChatMessages entries = {});
    virtual ~ChatPageRecords() = default;
    ChatPageRecords(const ChatPageRecords&) = delete;
    ChatPageRecords& operator=(const ChatPageRecords&) = delete;

    const ChatMessages& entries() const { return entries_; }
    qint64 newestSeqId() const { return newestSeqId_; }
    // The server ids of what was shown (pages merged, or remembered).
    const QSet<QString>& knownIds() const { return knownIds_; }
    // -1 when no entry has that (non-empty) id.
    int indexOfClientMessageId(const QString& clientMessageId) const;

    // Incoming records replace listed ones with the same id or client
    // message id (either way round), the others are appended; then the
    // list is resorted.
    void merge(const ChatMessages& incoming);
    // Puts the list back in order and the newest seq in step with it.
    virtual void resort();
    // change answers whether it changed the entry it was given; the list is
    // resorted when any did, and then true.
    bool updateEntries(const QStringList& clientMessageIds, const std::function<bool(ChatMessage&)>& change);
    // Every listed id counts as shown.
    void rememberShown();
    // Only the unsent entries stay (they exist nowhere on the server); no
    // confirmed seq is left.
    void keepUnsentOnly();
    void clear();

protected:
    ChatMessages entries_;
    qint64 newestSeqId_ = 0;
    QSet<QString> knownIds_;
};

}  // namespace qv
