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

// The group tables (group_members, group_read_cache, group_join_requests)
// and the friend cache (friends). Inserts replace a row with the same key
// whole.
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
    QCoro::Task<void> deleteFriendsByIds(QStringList userIds) { return deleteFriends(std::move(userIds)); }
    // {id, userId, name, username, avatar} of friends whose display name or
    // username contains the keyword (taken literally) or whose pinyin does
    // (db::NameSearch); by display name.
    QCoro::Task<QVariantList> searchFriends(QString keyword, int limit = 20);

private:
    ImDatabase& db_;
};

}  // namespace qv
