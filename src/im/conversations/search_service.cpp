/*
 * Runs a keyword against the local index and turns the hits into maps for a view. search checks
 * the SDK first, then hands the keyword to searchAllOf, which trims it and awaits the four queries
 * one by one, each wrapped in guarded so that a failure costs only its own list. Conversations are
 * queried before friends, because the friend hits are thinned against them. The single-source
 * methods hand back the index's own task, so their failures reach the caller.
 */
#include "im/conversations/search_service.h"

#include <QSet>

#include "core/base/message_content_type.h"
#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

// Keeps a missing text apart from an empty one: nullopt becomes an invalid QVariant, while an
// empty string stays a valid one.
QVariant searchNullable(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

// The counterpart of searchNullable: a value isNullValue accepts becomes nullopt, anything else
// goes through toStringOrEmpty, so an empty text comes back as an empty text and not as a missing
// one.
std::optional<QString> searchTextOrNull(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    return toStringOrEmpty(v);
}

// Must be called from inside a catch block: the bare throw rethrows the exception being handled to
// learn its type, and with none in flight it would end the program through std::terminate.
QString searchErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

// Not a coroutine: the index's task is returned as it is. index_ is dereferenced without a check
// here and in the methods below, so the service needs a non-null index.
QCoro::Task<qint64> SearchService::countIndexedMessages() { return index_->countMessages(); }

QCoro::Task<QList<MessageSearchResult>> SearchService::searchMessages(QString keyword, int limit) {
    return index_->searchMessages(std::move(keyword), limit);
}

QCoro::Task<QList<ConversationSearchResult>> SearchService::searchConversations(QString keyword, int limit) {
    return index_->searchConversations(std::move(keyword), limit);
}

QCoro::Task<QList<FriendSearchResult>> SearchService::searchFriends(QString keyword, int limit) {
    return index_->searchFriends(std::move(keyword), limit);
}

QCoro::Task<QVariantList> SearchService::searchGroups(QString keyword, int limit) {
    return index_->searchGroups(std::move(keyword), limit);
}

template <typename T>
QCoro::Task<T> SearchService::guarded(QString source, T fallback, std::function<QCoro::Task<T>()> operation) {
    QString failure;
    try {
        // Both the call and the co_await stand inside the try, so an exception thrown while the
        // task is being made is caught the same way as one thrown when it resumes.
        auto task = operation();
        T result = co_await std::move(task);
        co_return result;
    } catch (...) {
        // Only the text is kept here, since it can be read only while the exception is being
        // handled; printing and answering the fallback happen after the block.
        failure = searchErrorText();
    }
    debugConsolePrint(QStringLiteral("[SearchService] ") + source + QStringLiteral(" search failed: ") + failure);
    co_return fallback;
}

// Passes a copy of the shared pointer, not this, so the running search does not depend on the
// service's lifetime.
QCoro::Task<SearchResults> SearchService::searchAll(QString query) { return searchAllOf(index_, std::move(query)); }

// A static coroutine that holds its index: the service may be a temporary of
// the caller's expression.
QCoro::Task<SearchResults> SearchService::searchAllOf(std::shared_ptr<LocalSearchIndex> index, QString query) {
    const QString keyword = query.trimmed();
    SearchResults out;
    // Checked after trimming, so a query of spaces alone returns four empty lists without touching
    // the index.
    if (keyword.isEmpty()) {
        co_return out;
    }
    // The lambda captures the index and the keyword by value, and so do the three below. Each task
    // is awaited before the next is made, which is what keeps the queries from overlapping.
    auto messages = guarded<QList<MessageSearchResult>>(
        QStringLiteral("messages"), {}, [index, keyword] { return index->searchMessages(keyword, kMessageLimit); });
    out.messages = co_await std::move(messages);
    auto conversations = guarded<QList<ConversationSearchResult>>(
        QStringLiteral("conversations"), {},
        [index, keyword] { return index->searchConversations(keyword, kConversationLimit); });
    out.conversations = co_await std::move(conversations);
    auto friends = guarded<QList<FriendSearchResult>>(
        QStringLiteral("friends"), {}, [index, keyword] { return index->searchFriends(keyword, kFriendLimit); });
    const QList<FriendSearchResult> allFriends = co_await std::move(friends);
    // Needs the conversation hits to be complete. If that query failed, its list is empty and
    // every friend hit stays. The limit was applied before this step: of 20 friend hits, 5 with a
    // conversation hit leave 15, and no further query fills the gap.
    out.friends = dropFriendsWithConversation(out.conversations, allFriends);
    auto groups = guarded<QVariantList>(QStringLiteral("groups"), {},
                                        [index, keyword] { return index->searchGroups(keyword, kGroupLimit); });
    out.groups = co_await std::move(groups);
    co_return out;
}

QList<FriendSearchResult> dropFriendsWithConversation(const QList<ConversationSearchResult>& conversations,
                                                      const QList<FriendSearchResult>& friends) {
    QSet<QString> peers;
    for (const ConversationSearchResult& c : conversations) {
        // Conversations without a peer id are skipped; an empty id in the set would drop a friend
        // hit whose own id is empty.
        if (c.peerUserId && !c.peerUserId->isEmpty()) {
            peers.insert(*c.peerUserId);
        }
    }
    QList<FriendSearchResult> out;
    for (const FriendSearchResult& f : friends) {
        if (!peers.contains(f.id)) {
            out.append(f);
        }
    }
    return out;
}

// Names and avatar keep the difference between missing and empty, but content and seqId do not: a
// missing content is written as an empty text and a missing seqId as 0. After a round trip through
// messageSearchResultFromMap both are set.
QVariantMap messageSearchResultToMap(const MessageSearchResult& r) {
    return QVariantMap{{"id", r.id},
                       {"conversationId", r.conversationId},
                       {"senderId", r.senderId},
                       {"content", r.content.value_or(QString())},
                       {"contentType", r.contentType},
                       {"sequenceId", r.seqId.value_or(0)},
                       {"createdAt", r.createdAt},
                       {"peerUserName", searchNullable(r.conversationName)},
                       {"peerUserAvatar", searchNullable(r.conversationAvatar)},
                       {"conversationType", r.conversationType},
                       {"senderName", searchNullable(r.senderName)}};
}

MessageSearchResult messageSearchResultFromMap(const QVariantMap& map) {
    MessageSearchResult r;
    r.id = toStringOrEmpty(map.value(QStringLiteral("id")));
    r.conversationId = toStringOrEmpty(map.value(QStringLiteral("conversationId")));
    r.senderId = toStringOrEmpty(map.value(QStringLiteral("senderId")));
    r.content = toStringOrEmpty(map.value(QStringLiteral("content")));
    // A missing type falls back to text, so the hit is previewed as stored; the other numbers fall
    // back to 0.
    r.contentType = static_cast<int>(toIntOr(map.value(QStringLiteral("contentType")), MessageContentType::text));
    r.seqId = toIntOr(map.value(QStringLiteral("sequenceId")), 0);
    r.createdAt = toIntOr(map.value(QStringLiteral("createdAt")), 0);
    r.conversationName = searchTextOrNull(map, "peerUserName");
    r.conversationAvatar = searchTextOrNull(map, "peerUserAvatar");
    r.conversationType = static_cast<int>(toIntOr(map.value(QStringLiteral("conversationType")), 0));
    r.senderName = searchTextOrNull(map, "senderName");
    return r;
}

QVariantMap conversationSearchResultToMap(const ConversationSearchResult& r) {
    return QVariantMap{{"conversationId", r.id},
                       {"peerUserId", searchNullable(r.peerUserId)},
                       {"peerUserName", searchNullable(r.name)},
                       {"peerUserAvatar", searchNullable(r.avatar)},
                       {"peerRemark", searchNullable(r.peerRemark)},
                       {"conversationType", r.type}};
}

// The raw name and username go out untrimmed beside displayName. With the name "  " and the
// username " bob ", displayName is "bob" while name is still the two spaces.
QVariantMap userSearchResultToMap(const FriendSearchResult& r) {
    QString displayName = r.name.value_or(QString()).trimmed();
    if (displayName.isEmpty()) {
        displayName = r.username.value_or(QString()).trimmed();
    }
    if (displayName.isEmpty()) {
        displayName = QStringLiteral("未知用户");
    }
    return QVariantMap{{"userId", r.id},
                       {"name", searchNullable(r.name)},
                       {"username", searchNullable(r.username)},
                       {"avatar", searchNullable(r.avatar)},
                       {"displayName", displayName}};
}

QCoro::Task<SearchResultMaps> SearchService::search(QString keyword) {
    // Called for its check alone, the result is unused. Standing inside the coroutine, a failure
    // surfaces when the caller awaits the task.
    ChatSdk::instance();
    // The only use of a member in this coroutine, and it comes before the first suspension.
    // Everything after the co_await works on locals, so the service may be gone by then; a use of
    // index_ further down would break that.
    auto search = searchAllOf(index_, std::move(keyword));
    const SearchResults r = co_await std::move(search);
    SearchResultMaps out;
    for (const MessageSearchResult& m : r.messages) {
        out.messages.append(messageSearchResultToMap(m));
    }
    for (const ConversationSearchResult& c : r.conversations) {
        out.conversations.append(conversationSearchResultToMap(c));
    }
    for (const FriendSearchResult& f : r.friends) {
        out.contacts.append(userSearchResultToMap(f));
    }
    // Group rows are already variants from the index and pass through without a conversion.
    out.groups = r.groups;
    co_return out;
}

}  // namespace qv
