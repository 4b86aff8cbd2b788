#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/message_content_type.h"

namespace qv {

class ImDatabase;

// Results of the local searches. Texts the row does not hold are null; ids
// are the empty text instead.
struct MessageSearchResult {
    QString id;
    QString conversationId;
    QString senderId;
    std::optional<QString> content;
    int contentType = MessageContentType::text;
    std::optional<qint64> seqId;
    qint64 createdAt = 0;
    std::optional<QString> conversationName;
    std::optional<QString> conversationAvatar;
    int conversationType = 0;
    std::optional<QString> senderName;

    static MessageSearchResult fromRow(const QVariantMap& row);
};

struct ConversationSearchResult {
    QString id;
    std::optional<QString> peerUserId;
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<QString> peerRemark;
    int type = 0;

    static ConversationSearchResult fromRow(const QVariantMap& row);
};

struct FriendSearchResult {
    QString id;
    std::optional<QString> name;
    std::optional<QString> username;
    std::optional<QString> avatar;

    static FriendSearchResult fromRow(const QVariantMap& row);
};

// The signed-in user's store as the local search reads it. A limit left out
// takes the search's default (60 messages, 20 conversations, 20 friends). A
// keyword that is blank after trimming finds nothing.
class LocalSearchIndex {
public:
    static constexpr int defaultMessageLimit = 60;
    static constexpr int defaultGroupLimit = 20;
    static constexpr int defaultConversationLimit = 20;
    static constexpr int defaultFriendLimit = 20;

    virtual ~LocalSearchIndex() = default;
    virtual QCoro::Task<qint64> countMessages() = 0;
    virtual QCoro::Task<QList<MessageSearchResult>> searchMessages(QString keyword, std::optional<int> limit) = 0;
    virtual QCoro::Task<QList<ConversationSearchResult>> searchConversations(QString keyword,
                                                                             std::optional<int> limit) = 0;
    virtual QCoro::Task<QList<FriendSearchResult>> searchFriends(QString keyword, std::optional<int> limit) = 0;
    // Group rows {id, type, group_name, group_remark, group_avatar,
    // member_count} whose name or remark matches.
    virtual QCoro::Task<QVariantList> searchGroups(QString keyword, std::optional<int> limit) = 0;
};

// The index over the store of whichever user is signed in: every call reads
// the database that is open at that moment.
class StoreSearchIndex final : public LocalSearchIndex {
public:
    explicit StoreSearchIndex(ImDatabase& db) : db_(db) {}

    QCoro::Task<qint64> countMessages() override;
    QCoro::Task<QList<MessageSearchResult>> searchMessages(QString keyword, std::optional<int> limit) override;
    QCoro::Task<QList<ConversationSearchResult>> searchConversations(QString keyword,
                                                                     std::optional<int> limit) override;
    QCoro::Task<QList<FriendSearchResult>> searchFriends(QString keyword, std::optional<int> limit) override;
    QCoro::Task<QVariantList> searchGroups(QString keyword, std::optional<int> limit) override;

private:
    ImDatabase& db_;
};

}  // namespace qv
