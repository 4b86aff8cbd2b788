#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "im/conversations/local_search_index.h"

namespace qv {

// The hits of one local search.
struct SearchResults {
    QList<MessageSearchResult> messages;
    QList<ConversationSearchResult> conversations;
    QList<FriendSearchResult> friends;
    // Group rows (group_name, group_remark, group_avatar, ...).
    QVariantList groups;
};

// The hits as the search page reads them: messages, one-to-one
// conversations, contacts (friends without a conversation among the hits)
// and groups, each a list of maps.
struct SearchResultMaps {
    QVariantList messages;
    QVariantList conversations;
    QVariantList contacts;
    QVariantList groups;
};

// The local search as the search page reads it: the hits of a keyword as
// maps, and the size of the index.
class LocalSearch {
public:
    virtual ~LocalSearch() = default;
    // Checks that the SDK was initialised (ChatSdkStateError otherwise),
    // then searches.
    virtual QCoro::Task<SearchResultMaps> search(QString keyword) = 0;
    // Not guarded: fails when no user store is open.
    virtual QCoro::Task<qint64> countIndexedMessages() = 0;
};

// The search of a page that was given none (a view loaded without the
// application's services, as in the view tests): nothing indexed, no hits.
class NoLocalSearch final : public LocalSearch {
public:
    QCoro::Task<SearchResultMaps> search(QString) override { co_return SearchResultMaps{}; }
    QCoro::Task<qint64> countIndexedMessages() override { co_return 0; }
};

// The local search over the signed-in user's store: messages, one-to-one
// conversations, friends and groups. It never asks the server. Holds no
// state beyond its index; a search it started runs to its end even when the
// service is gone.
class SearchService final : public LocalSearch {
public:
    static constexpr int kMessageLimit = 60;
    static constexpr int kConversationLimit = 20;
    static constexpr int kFriendLimit = 20;
    static constexpr int kGroupLimit = 20;

    explicit SearchService(std::shared_ptr<LocalSearchIndex> index) : index_(std::move(index)) {}

    QCoro::Task<SearchResultMaps> search(QString keyword) override;
    QCoro::Task<qint64> countIndexedMessages() override;
    QCoro::Task<QList<MessageSearchResult>> searchMessages(QString keyword, int limit = kMessageLimit);
    QCoro::Task<QList<ConversationSearchResult>> searchConversations(QString keyword, int limit = kConversationLimit);
    QCoro::Task<QList<FriendSearchResult>> searchFriends(QString keyword, int limit = kFriendLimit);
    QCoro::Task<QVariantList> searchGroups(QString keyword, int limit = kGroupLimit);

    // The sources one after the other (never in parallel); a failing source
    // answers an empty list with a console line and the next one still runs.
    // A blank query queries nothing.
    QCoro::Task<SearchResults> searchAll(QString query);

    // The operation's answer, or the fallback when it fails (also when it
    // throws before its first suspension).
    template <typename T>
    static QCoro::Task<T> guarded(QString source, T fallback, std::function<QCoro::Task<T>()> operation);

private:
    static QCoro::Task<SearchResults> searchAllOf(std::shared_ptr<LocalSearchIndex> index, QString query);

    std::shared_ptr<LocalSearchIndex> index_;
};

// The friend hits whose one-to-one conversation is not among the
// conversation hits, in their order.
QList<FriendSearchResult> dropFriendsWithConversation(const QList<ConversationSearchResult>& conversations,
                                                      const QList<FriendSearchResult>& friends);

// {"id", "conversationId", "senderId", "content", "contentType",
// "sequenceId", "createdAt", "peerUserName", "peerUserAvatar",
// "conversationType", "senderName"}; missing names are null.
QVariantMap messageSearchResultToMap(const MessageSearchResult& r);
// The reverse, tolerant of missing or mistyped values.
MessageSearchResult messageSearchResultFromMap(const QVariantMap& map);
// {"conversationId", "peerUserId", "peerUserName", "peerUserAvatar",
// "peerRemark", "conversationType"}.
QVariantMap conversationSearchResultToMap(const ConversationSearchResult& r);
// {"userId", "name", "username", "avatar", "displayName"}; displayName is
// the trimmed name, else the trimmed username, else "未知用户".
QVariantMap userSearchResultToMap(const FriendSearchResult& r);

}  // namespace qv
