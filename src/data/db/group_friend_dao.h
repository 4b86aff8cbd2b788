#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;

// Named values of GroupFriendDao::savePendingMessage.
struct PendingMessageOptions {
    int sendStatus = 0;
    std::optional<QString> senderId;
    std::optional<QString> replyToJson;
    // When the message was written; now when absent.
    std::optional<qint64> sentAt;
};

// The group tables (group_members, group_read_cache, group_join_requests),
// the friend cache (friends) and the outbox (pending_messages). Inserts
// replace a row with the same key whole.
class GroupFriendDao {
public:
    // Answers true while a friend list still belongs to the signed-in account.
    using StillCurrentCheck = std::function<QCoro::Task<bool>()>;
    using StillCurrentTest = std::function<bool()>;

    explicit GroupFriendDao(ImDatabase& database) : db_(database) {}

    // Group tables.
    // Replaces the conversation's members in one transaction; an empty list
    // keeps them. Only the camelCase keys are read.
    QCoro::Task<void> saveGroupMembers(QString conversationId, QVariantList members);
    QCoro::Task<QVariantList> getGroupMembers(QString conversationId);
    QCoro::Task<void> deleteGroupMember(QString conversationId, QString userId);
    QCoro::Task<void> updateGroupMemberNickname(QString conversationId, QString userId,
                                                std::optional<QString> nickname);
    // Stores the members' read points as received (also lower ones).
    QCoro::Task<void> saveGroupReadMap(QString conversationId, QVariantMap readSeqByUser);
    QCoro::Task<QMap<QString, qint64>> getGroupReadMap(QString conversationId);
    QCoro::Task<void> upsertGroupJoinRequest(QVariantMap request);

    // Friend cache.
    // Makes table friends equal to the list in one transaction, checking the
    // account before, at the start and before the commit, so that a list
    // fetched for one account never lands in another account's file. False
    // (nothing written) when a check fails. Other operations on the file
    // wait while the transaction is open, so the check must not use the
    // store itself.
    QCoro::Task<bool> replaceFriends(QVariantList friends, StillCurrentCheck stillCurrent);
    QCoro::Task<bool> replaceFriends(QVariantList friends, StillCurrentTest stillCurrent);
    // Every friend as the map it was stored from, by display name.
    QCoro::Task<QVariantList> getFriends();
    QCoro::Task<QVariantList> getFriendsByIds(QStringList userIds);
    QCoro::Task<void> deleteFriends(QStringList userIds);
    // The name the friend service uses for the same operation.
    QCoro::Task<void> deleteFriendsByIds(QStringList userIds) {
        return deleteFriends(std::move(userIds));
    }
    // {id, userId, name, username, avatar} of friends whose display name or
    // username contains the keyword (taken literally) or whose pinyin does
    // (db::NameSearch); by display name.
    QCoro::Task<QVariantList> searchFriends(QString keyword, int limit = 20);

    // Outbox. The row is in the user's outbox journal when this returns,
    // before the task is awaited: a process ended before the store's write
    // finds it in the outbox at its next open.
    QCoro::Task<void> savePendingMessage(QString clientMessageId, QString conversationId,
                                         QString content, int contentType, QString payload,
                                         PendingMessageOptions options = {});
    QCoro::Task<void> deletePendingMessage(QString clientMessageId);
    // The rows of messages the server is known to hold, in one transaction.
    QCoro::Task<void> deletePendingMessages(QStringList clientMessageIds);
    // Oldest first, of one conversation or all.
    QCoro::Task<QVariantList> getPendingMessages(std::optional<QString> conversationId = {});
    QCoro::Task<void> updatePendingSendStatus(QString clientMessageId, int sendStatus);
    // The same for several rows, in one transaction.
    QCoro::Task<void> updatePendingSendStatuses(QStringList clientMessageIds, int sendStatus);
    QCoro::Task<void> incrementPendingRetry(QString clientMessageId);

private:
    QCoro::Task<void> writePendingRow(QVariantMap row, QString journal);

    ImDatabase& db_;
};

}  // namespace qv
