#pragma once

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

struct ConversationBrief;

// The conversations table of the signed-in user's store, as feature code
// reads and changes it; every operation waits for the store. Rows are maps
// with the table's snake_case column names.
class ConversationStore {
public:
    virtual ~ConversationStore() = default;

    virtual QCoro::Task<QVariantList> getConversationList() = 0;
    virtual QCoro::Task<QVariantList> getChannelConversations() = 0;
    virtual QCoro::Task<std::optional<QVariantMap>> getConversation(QString conversationId) = 0;
    // The one-to-one conversation row with a peer, if there is one.
    virtual QCoro::Task<std::optional<QVariantMap>> getConversationByPeer(QString peerUserId) = 0;
    // Every local conversation as {id, type, name} (the group invite's
    // check for a group already joined).
    virtual QCoro::Task<QList<ConversationBrief>> getConversationBriefs() = 0;
    virtual QCoro::Task<std::optional<QString>> getPeerRemark(QString conversationId) = 0;
    // The stored rows' name of a group sender; nothing when no store knows.
    virtual QCoro::Task<std::optional<QString>> groupSenderName(QString conversationId, QString senderId) = 0;
    virtual QCoro::Task<QMap<QString, QString>> getPeerRemarks(QStringList peerUserIds) = 0;
    virtual QCoro::Task<void> updateConversation(QString conversationId, QVariantMap values) = 0;
    virtual QCoro::Task<void> setUnreadCount(QString conversationId, qint64 count) = 0;
    virtual QCoro::Task<void> mergeConversationList(QVariantList conversations) = 0;
    virtual QCoro::Task<void> deleteConversationMessages(QString conversationId) = 0;
    virtual QCoro::Task<void> deleteConversation(QString conversationId) = 0;
    virtual QCoro::Task<void> clearMentions(QString conversationId) = 0;
    virtual QCoro::Task<std::optional<QString>> getConversationIdOfMessage(QString messageId) = 0;
    virtual QCoro::Task<std::optional<QVariantMap>> getLatestMessagePreview(QString conversationId) = 0;
    virtual QCoro::Task<QVariantList> getPinnedMessages(QString conversationId) = 0;
    virtual QCoro::Task<qint64> getClearedBeforeSeqId(QString conversationId) = 0;
    virtual QCoro::Task<void> removePinnedMessage(QString conversationId, QString messageId) = 0;
    virtual QCoro::Task<void> updatePeerReadSeqId(QString conversationId, qint64 seqId) = 0;

    // The broadcast streams of the table, subscribed for the life of ctx;
    // each answers the connection (invalid when nothing will arrive).
    // A conversation's mentions were cleared.
    virtual QMetaObject::Connection subscribeMentionsCleared(QObject* ctx,
                                                             std::function<void(QString conversationId)> listener) = 0;
    // A chat page saved a draft ("" when it was cleared).
    virtual QMetaObject::Connection subscribeDraftSaved(
        QObject* ctx, std::function<void(QString conversationId, QString draft)> listener) = 0;
};

// What changes of a conversation's settings tell the server.
class ConversationCommands {
public:
    virtual ~ConversationCommands() = default;
    // One command frame, as JSON text, on the connection.
    virtual void sendJson(QString text) = 0;
    // Called once a peer's remark was stored and sent.
    virtual void afterPeerRemarkChanged() = 0;
};

// The table before a store is open and for tests that do not read it:
// every read answers nothing, every change does nothing, no stream fires.
class NoConversationStore final : public ConversationStore {
public:
    QCoro::Task<QVariantList> getConversationList() override;
    QCoro::Task<QVariantList> getChannelConversations() override;
    QCoro::Task<std::optional<QVariantMap>> getConversation(QString conversationId) override;
    QCoro::Task<std::optional<QVariantMap>> getConversationByPeer(QString peerUserId) override;
    QCoro::Task<QList<ConversationBrief>> getConversationBriefs() override;
    QCoro::Task<std::optional<QString>> getPeerRemark(QString conversationId) override;
    QCoro::Task<std::optional<QString>> groupSenderName(QString conversationId, QString senderId) override;
    QCoro::Task<QMap<QString, QString>> getPeerRemarks(QStringList peerUserIds) override;
    QCoro::Task<void> updateConversation(QString conversationId, QVariantMap values) override;
    QCoro::Task<void> setUnreadCount(QString conversationId, qint64 count) override;
    QCoro::Task<void> mergeConversationList(QVariantList conversations) override;
    QCoro::Task<void> deleteConversationMessages(QString conversationId) override;
    QCoro::Task<void> deleteConversation(QString conversationId) override;
    QCoro::Task<void> clearMentions(QString conversationId) override;
    QCoro::Task<std::optional<QString>> getConversationIdOfMessage(QString messageId) override;
    QCoro::Task<std::optional<QVariantMap>> getLatestMessagePreview(QString conversationId) override;
    QCoro::Task<QVariantList> getPinnedMessages(QString conversationId) override;
    QCoro::Task<qint64> getClearedBeforeSeqId(QString conversationId) override;
    QCoro::Task<void> removePinnedMessage(QString conversationId, QString messageId) override;
    QCoro::Task<void> updatePeerReadSeqId(QString conversationId, qint64 seqId) override;
    QMetaObject::Connection subscribeMentionsCleared(QObject* ctx, std::function<void(QString)> listener) override;
    QMetaObject::Connection subscribeDraftSaved(QObject* ctx, std::function<void(QString, QString)> listener) override;
};

// No connection to tell (signed out, tests): the commands go nowhere.
class NoConversationCommands final : public ConversationCommands {
public:
    void sendJson(QString) override {}
    void afterPeerRemarkChanged() override {}
};

// The table and the commands a conversation's settings change through, as
// one value a caller keeps for as long as it uses them; both are set (the
// no-op ones where there is nothing to reach).
struct ConversationAccess {
    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<ConversationCommands> commands;
};

// The changes of a conversation's settings that both the row and the server
// keep. Each takes what it writes through by value, so that it stays alive
// until the change is done.
QCoro::Task<void> clearUnread(std::shared_ptr<ConversationStore> store, QString conversationId);
// Sends the pin state and then stores it in the local row.
QCoro::Task<void> setConversationPinned(ConversationAccess access, QString conversationId, bool pinned);
QCoro::Task<void> setConversationMuted(ConversationAccess access, QString conversationId, bool muted);
// An empty remark clears it: the row first, then the server.
QCoro::Task<void> setPeerRemark(ConversationAccess access, QString conversationId, QString remark);

}  // namespace qv
