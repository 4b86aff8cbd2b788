/*
 * Lets a test drive search code without a real index. The five queries share one pattern: note the
 * source in a common list, then await the test's function if it is set, or return zero or an empty
 * list. Noting comes first, so a query whose answer is still pending or throws is already listed.
 */
#pragma once

// A local search index that records each call and answers what the test
// sets; a call without an answer finds nothing.

#include <QStringList>
#include <functional>

#include "im/conversations/local_search_index.h"

namespace qv::test {

struct FakeLocalSearchIndex : LocalSearchIndex {
    using Limit = std::optional<int>;
    // Each function can be set on its own. When one is a capturing lambda coroutine, keep it in
    // place until its answer finishes, since the captures live inside the stored function.
    std::function<QCoro::Task<qint64>()> count;
    std::function<QCoro::Task<QList<MessageSearchResult>>(QString, Limit)> messages;
    std::function<QCoro::Task<QList<ConversationSearchResult>>(QString, Limit)> conversations;
    std::function<QCoro::Task<QList<FriendSearchResult>>(QString, Limit)> friends;
    std::function<QCoro::Task<QVariantList>(QString, Limit)> groups;
    // The sources asked, in order: "count", "messages", "conversations",
    // "friends", "groups".
    QStringList calls;

    QCoro::Task<qint64> countMessages() override {
        calls << QStringLiteral("count");
        if (count) co_return co_await count();
        co_return 0;
    }
    // Only the source name is noted. A test that checks the keyword or limit has to do so inside
    // its answer function, which receives the limit unchanged, including when it is absent.
    QCoro::Task<QList<MessageSearchResult>> searchMessages(QString keyword, Limit limit) override {
        calls << QStringLiteral("messages");
        if (messages) co_return co_await messages(std::move(keyword), limit);
        co_return QList<MessageSearchResult>();
    }
    QCoro::Task<QList<ConversationSearchResult>> searchConversations(QString keyword, Limit limit) override {
        calls << QStringLiteral("conversations");
        if (conversations) co_return co_await conversations(std::move(keyword), limit);
        co_return QList<ConversationSearchResult>();
    }
    QCoro::Task<QList<FriendSearchResult>> searchFriends(QString keyword, Limit limit) override {
        calls << QStringLiteral("friends");
        if (friends) co_return co_await friends(std::move(keyword), limit);
        co_return QList<FriendSearchResult>();
    }
    QCoro::Task<QVariantList> searchGroups(QString keyword, Limit limit) override {
        calls << QStringLiteral("groups");
        if (groups) co_return co_await groups(std::move(keyword), limit);
        co_return QVariantList();
    }
};

}  // namespace qv::test
