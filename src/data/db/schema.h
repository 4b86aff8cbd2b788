#pragma once

#include <QString>
#include <QStringList>

namespace qv::db {

class SqliteConnection;

// The layout a new file gets, and the version that layout has.
inline constexpr int kSchemaVersion = 25;

namespace schema {

// Table definitions ("name (columns...)") as the create step and the
// migrations write them.
extern const char* const kMessages;
extern const char* const kStickers;
extern const char* const kConversations;
extern const char* const kGroupMembers;
extern const char* const kGroupReadCache;
extern const char* const kGroupJoinRequests;
extern const char* const kPendingMessages;
extern const char* const kFriends;
extern const char* const kSyncState;
extern const char* const kMomentsCache;
extern const char* const kCreateMomentsIndex;

// "CREATE TABLE [IF NOT EXISTS] " + definition.
QString createTable(const char* definition, bool ifNotExists);

// The columns of table conversations, in table order: the only names an
// update of a conversation row may set.
const QStringList& conversationColumns();
// The columns of table messages, in table order.
const QStringList& messageColumns();

// Builds every table and index of a new file (inside the caller's
// transaction). No statement is guarded: a failure fails the whole step.
void create(SqliteConnection& connection);

}  // namespace schema
}  // namespace qv::db
