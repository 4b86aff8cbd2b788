#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;
namespace db {
class SqliteStatement;
}

// {id, type, name} of a conversation for pickers (the group invite list).
struct ConversationBrief {
    QString id;
    qint64 type = -1;
    QString name;

    // id as text ("" when missing), type (-1 when missing), name from the
    // first present of "groupName", "name", "group_name" ("" when none).
    static ConversationBrief fromRow(const QVariantMap& row);
    bool operator==(const ConversationBrief&) const = default;
};

// Table conversations and the sync_state cursor "conv_sync_ts". Rows travel
// as maps keyed by column name. The read and max-seq columns only move up
// (written as MAX(COALESCE(column, 0), value)); writes that can change an
// unread count emit ImDatabase::unreadChanged after the write. A write for
// an id without a row changes nothing and is not an error.
class ConversationDao {
public:
    explicit ConversationDao(ImDatabase& database) : db_(database) {}

    // Reads.
    // Every row (its last-message columns kept from its messages by the
    // store, last_message_keeping.h); pinned first, newest first.
    QCoro::Task<QVariantList> getConversationList();
    // The same rows, handed one by one to visit on the database thread
    // instead of made into maps, for a reader that keeps compact rows of its
    // own: the statement's column i is columns[i] (a column the table lacks
    // reads as null). visit must touch nothing but what it captured.
    // A reader that sorts the rows itself asks for them in table order: with
    // ten thousand rows the statement's sort of its wide rows is a third of
    // its time.
    enum class RowOrder { List, Table };
    QCoro::Task<void> visitConversationList(QStringList columns, std::function<void(const db::SqliteStatement&)> visit,
                                            RowOrder order = RowOrder::List);
    QCoro::Task<std::optional<QVariantMap>> getConversation(QString conversationId);
    QCoro::Task<std::optional<QVariantMap>> getConversationByPeer(QString peerUserId);
    QCoro::Task<QVariantList> getSavedGroups();
    QCoro::Task<QVariantList> getChannelConversations();
    QCoro::Task<std::optional<QString>> getPeerRemark(QString conversationId);
    // The name a group row shows for a sender of its last message, by the
    // rule the stored rows keep: the friend's name, else the member's group
    // nickname, else the member's name, else "".
    QCoro::Task<QString> groupSenderName(QString conversationId, QString senderId);
    QCoro::Task<QMap<QString, QString>> getPeerRemarks(QStringList userIds);
    QCoro::Task<QVariantList> getPinnedMessages(QString conversationId);
    QCoro::Task<qint64> getClearedBeforeSeqId(QString conversationId);
    QCoro::Task<std::optional<QString>> getDraft(QString conversationId);
    QCoro::Task<qint64> getMaxLastMessageTime();
    QCoro::Task<qint64> sumUnreadCount();
    QCoro::Task<QList<ConversationBrief>> getConversationBriefs();
    QCoro::Task<qint64> getConversationSyncTimestamp();
    // Rows {id, read_seq_id} of every conversation with a read point above 0.
    QCoro::Task<QVariantList> getReadPoints();
    QCoro::Task<QSet<QString>> filterConversationsWithMessages(QStringList conversationIds);
    // One-to-one conversations whose remark or peer name contains the
    // keyword (taken literally; ASCII letters in any case) or whose pinyin
    // does (db::NameSearch); newest first.
    QCoro::Task<QVariantList> searchDirectConversations(QString keyword, int limit = 20);
    // Rows {id, type, group_name, group_remark, group_avatar, member_count}
    // of the groups whose name or remark matches the same way; newest first.
    QCoro::Task<QVariantList> searchGroupConversations(QString keyword, int limit = 20);

    // Writes.
    // Sets the given columns. Keys that are not columns of the table are
    // dropped with a log line; they never reach the statement text.
    QCoro::Task<void> updateConversation(QString conversationId, QVariantMap values);
    QCoro::Task<void> saveGroupFlagsFromEvent(QVariantMap event);
    QCoro::Task<void> setUnreadCount(QString conversationId, qint64 count);
    QCoro::Task<void> clearMentions(QString conversationId);
    QCoro::Task<void> updatePeerReadSeqId(QString conversationId, qint64 seq);
    QCoro::Task<void> updateMyDeviceReadSeqId(QString conversationId, qint64 seq);
    QCoro::Task<void> updateServerMaxSeqId(QString conversationId, qint64 seq);
    QCoro::Task<void> savePinnedMessages(QString conversationId, QVariantList messages);
    QCoro::Task<void> removePinnedMessage(QString conversationId, QString messageId);
    QCoro::Task<void> clearPinnedMessages(QString conversationId);
    QCoro::Task<void> saveDraft(QString conversationId, QString text);
    // The row, its members and its read points, in one transaction; the
    // messages stay.
    QCoro::Task<void> deleteConversation(QString conversationId);
    QCoro::Task<void> setConversationSyncTimestamp(qint64 timestampMs);
    // Merges one page of the server's list (camelCase maps) in one
    // transaction; see conversation_merge.cpp for the column rules.
    QCoro::Task<void> mergeConversationList(QVariantList conversations);
    QCoro::Task<void> markConversationReadToLatest(QString conversationId);
    // Raises unread counts that are below the number of unread messages
    // from others; answers the number of rows changed.
    QCoro::Task<int> recountUnread(std::optional<QString> excludedConversationId, QString userId);

private:
    QCoro::Task<void> raiseSeqColumn(QString column, QString conversationId, qint64 seq);

    ImDatabase& db_;
};

}  // namespace qv
