/*
 * Reads the local search's hits from the tables of ImDatabase and turns their rows into typed
 * results. Message, conversation and friend searches await a list of row maps and pass it through
 * readRows, which calls the result type's fromRow for each; the message count and the group rows
 * are handed on as the tables deliver them. A limit the caller leaves out is replaced by the
 * default of its kind before the table is asked.
 */
#include "im/conversations/local_search_index.h"

#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"

namespace qv {

namespace {

// Keeps a null or absent column apart from a text, which lets fromRow choose another column and
// lets callers choose their own fallback.
std::optional<QString> textOrNull(const QVariantMap& row, const char* key) {
    const QVariant v = row.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    return toStringOrEmpty(v);
}

QString idText(const QVariantMap& row, const char* key) { return toStringOrEmpty(row.value(QLatin1String(key))); }

// Works for any type with a static fromRow that takes a QVariantMap. The order of the rows is
// kept, so the ranking stays the table's.
template <typename Result>
QList<Result> readRows(const QVariantList& rows) {
    QList<Result> out;
    out.reserve(rows.size());
    for (const QVariant& row : rows) {
        out.append(Result::fromRow(row.toMap()));
    }
    return out;
}

}  // namespace

// Returns the table's own task, so no second coroutine is needed just to pass the number on.
QCoro::Task<qint64> StoreSearchIndex::countMessages() { return db_.messages().countMessages(); }

QCoro::Task<QList<MessageSearchResult>> StoreSearchIndex::searchMessages(QString keyword, std::optional<int> limit) {
    ImDatabase& db = db_;
    const QVariantList rows = co_await db.messages().searchMessages(keyword, limit.value_or(defaultMessageLimit));
    co_return readRows<MessageSearchResult>(rows);
}

QCoro::Task<QList<ConversationSearchResult>> StoreSearchIndex::searchConversations(QString keyword,
                                                                                   std::optional<int> limit) {
    ImDatabase& db = db_;
    const QVariantList rows =
        co_await db.conversations().searchDirectConversations(keyword, limit.value_or(defaultConversationLimit));
    co_return readRows<ConversationSearchResult>(rows);
}

QCoro::Task<QList<FriendSearchResult>> StoreSearchIndex::searchFriends(QString keyword, std::optional<int> limit) {
    ImDatabase& db = db_;
    const QVariantList rows = co_await db.groupFriends().searchFriends(keyword, limit.value_or(defaultFriendLimit));
    co_return readRows<FriendSearchResult>(rows);
}

// The rows keep their column names, such as group_name, since no result type is built from them.
QCoro::Task<QVariantList> StoreSearchIndex::searchGroups(QString keyword, std::optional<int> limit) {
    return db_.conversations().searchGroupConversations(keyword, limit.value_or(defaultGroupLimit));
}

// The conversation's name and avatar come from the peer_user_ columns and its type from conv_type,
// so the query has to deliver these beside the message's own columns.
MessageSearchResult MessageSearchResult::fromRow(const QVariantMap& row) {
    MessageSearchResult r;
    r.id = idText(row, "id");
    r.conversationId = idText(row, "conversation_id");
    r.senderId = idText(row, "sender_id");
    r.content = textOrNull(row, "content");
    r.contentType = static_cast<int>(toIntOr(row.value(QStringLiteral("content_type"))));
    const QVariant seq = row.value(QStringLiteral("seq_id"));
    // A null seq_id leaves seqId unset, so a message without one differs from a message whose
    // number is 0.
    if (!isNullValue(seq)) {
        r.seqId = toIntOr(seq);
    }
    r.createdAt = toIntOr(row.value(QStringLiteral("created_at")));
    r.conversationName = textOrNull(row, "peer_user_name");
    r.conversationAvatar = textOrNull(row, "peer_user_avatar");
    r.conversationType = static_cast<int>(toIntOr(row.value(QStringLiteral("conv_type"))));
    r.senderName = textOrNull(row, "sender_name");
    return r;
}

ConversationSearchResult ConversationSearchResult::fromRow(const QVariantMap& row) {
    ConversationSearchResult r;
    r.id = idText(row, "id");
    r.peerUserId = textOrNull(row, "peer_user_id");
    r.name = textOrNull(row, "peer_user_name");
    // The name column counts only when peer_user_name is null: a null peer name with name "Ann"
    // gives "Ann".
    if (!r.name) {
        r.name = textOrNull(row, "name");
    }
    r.avatar = textOrNull(row, "peer_user_avatar");
    r.peerRemark = textOrNull(row, "peer_remark");
    r.type = static_cast<int>(toIntOr(row.value(QStringLiteral("type")), 0));
    return r;
}

FriendSearchResult FriendSearchResult::fromRow(const QVariantMap& row) {
    FriendSearchResult r;
    r.id = idText(row, "id");
    // Accepts rows that carry the friend's id under userId; a filled id column wins when both are
    // there.
    if (r.id.isEmpty()) {
        r.id = idText(row, "userId");
    }
    r.name = textOrNull(row, "name");
    r.username = textOrNull(row, "username");
    r.avatar = textOrNull(row, "avatar");
    return r;
}

}  // namespace qv
