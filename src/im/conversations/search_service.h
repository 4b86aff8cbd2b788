#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

#include "im/api/feature_hook_records.h"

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

// The local search over the signed-in user's store: messages, one-to-one
// conversations, friends and groups. It never asks the server. Holds no
// state: fromHooks() copies the operations of the LocalSearchHooks record
// (harmless defaults where nothing is wired) and is built anew per use.
struct SearchService {
    static constexpr int kMessageLimit = 60;
    static constexpr int kConversationLimit = 20;
    static constexpr int kFriendLimit = 20;
    static constexpr int kGroupLimit = 20;

    LocalSearchHooks hooks;

    static SearchService fromHooks();

    // Not guarded: fails when no user store is open.
    QCoro::Task<qint64> countIndexedMessages() const;
    QCoro::Task<QList<MessageSearchResult>> searchMessages(QString keyword, int limit = kMessageLimit) const;
    QCoro::Task<QList<ConversationSearchResult>> searchConversations(QString keyword,
                                                                     int limit = kConversationLimit) const;
    QCoro::Task<QList<FriendSearchResult>> searchFriends(QString keyword, int limit = kFriendLimit) const;
    QCoro::Task<QVariantList> searchGroups(QString keyword, int limit = kGroupLimit) const;

    // The sources one after the other (never in parallel); a failing source
    // answers an empty list with a console line and the next one still runs.
    // A blank query queries nothing.
    QCoro::Task<SearchResults> searchAll(QString query) const;

    // The operation's answer, or the fallback when it fails (also when it
    // throws before its first suspension).
    template <typename T>
    static QCoro::Task<T> guarded(QString source, T fallback, std::function<QCoro::Task<T>()> operation);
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

QCoro::Task<SearchResultMaps> searchResultsAsMaps(QString query);

// The search entry of the SDK: checks that the SDK was initialised
// (ChatSdkStateError otherwise), then searches.
struct SearchApi {
    static QCoro::Task<SearchResultMaps> search(QString keyword);
};

}  // namespace qv
