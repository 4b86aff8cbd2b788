#pragma once

#include <QHash>
#include <QStringList>

#include "data/db/deferred_log.h"

namespace qv::db {

class SqliteConnection;

// Each conversations row keeps the newest message it shows in its own
// last-message columns, so the list is a plain read of one table.
//
// The columns are kept right in the transaction of every write: the store's
// writes of messages apply the rule themselves (LastMessageBatch), once per
// conversation they wrote; triggers on the deletion of messages and on
// conversations, friends and group_members do it for the other writes:
// - The newest stored message that is not deleted (by seq) is shown when it
//   is at least as new as the row's own time (a recalled one as
//   "[消息已撤回]", type 0; in groups with its sender's name: friend name,
//   else group nickname, else member name, else ""). last_message_id then
//   names it.
// - Otherwise the row keeps what its writer (the server's list, an event)
//   said, and last_message_id is null.
// - When the message a row shows is deleted or changed, the row follows:
//   it shows the newest remaining one with that one's time, or, when none is
//   left, an empty preview (type 0) at the time it had.
// A sender's name follows changes of the friend and member tables.
// last_message_written_time keeps the time the row's writer last gave (what
// last_message_time held before the store kept it from the messages).

// The store-owned columns (not writable through updateConversation).
const QStringList& lastMessageKeptColumns();

// Installs the columns, the index and the triggers when the file lacks
// them (or still has the per-message triggers of earlier clients, which are
// dropped), and then repairs every row written before: a row whose time
// comes from a message deleted since shows the newest remaining one, and
// every row is set from its messages by the rule above. Runs inside its own
// transaction; nothing for a file that is current already.
void ensureLastMessageKeeping(SqliteConnection& connection, DeferredLogs& logs);

// Sets every row from its messages by the rule above, for writers that put
// messages into the table without the store's functions (the salvage of a
// damaged file). Answers the rows it changed.
int keepLastMessagesOfAll(SqliteConnection& connection);

// Message writes inside one transaction (a page, or a single message):
// wrote() names each written message, and finish() applies the rule once to
// each conversation named, before the transaction commits. A message that
// was new to the table (added) cannot be one a row shows yet, so only the
// others are followed. Every insert or update of table messages goes
// through one.
class LastMessageBatch {
public:
    explicit LastMessageBatch(SqliteConnection& connection);
    LastMessageBatch(const LastMessageBatch&) = delete;
    LastMessageBatch& operator=(const LastMessageBatch&) = delete;

    enum class Write { added, changed };
    void wrote(const QString& conversationId, const QString& messageId, Write write = Write::changed);
    void finish();

private:
    SqliteConnection& connection_;
    QHash<QString, QStringList> written_;
};

}  // namespace qv::db
