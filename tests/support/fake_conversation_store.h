/*
 * Puts a switchboard in front of a conversations table: a call is logged, then handed to one
 * answerer, chosen in the order test function, fallback, built-in empty result. Exactly one of
 * them handles a call, so a write taken by a test function does not reach the fallback. Most
 * methods are coroutines that await the chosen answerer, while the two subscriptions are plain
 * calls returning a connection. FakeConversationCommands has no such choice and merely records.
 */
#pragma once

// Fakes of the conversations table and of the settings commands: each call
// is written down and goes to the answer a test gives it; one left empty
// goes to the fallback table when there is one, else answers as an empty
// table would (nothing found, nothing changed, no stream).

#include <QList>
#include <functional>
#include <memory>
#include <utility>

#include "data/db/conversation_dao.h"
#include "im/api/conversation_store.h"

namespace qv::test {

// QCoro tasks start running when the method is called, so the log entry appears at the call and
// not at the co_await. Calls started together are thus logged in the order they were started,
// whichever finishes first. If an answer throws, the exception reaches whoever awaits the task,
// which lets a test play a failing table.
class FakeConversationStore : public ConversationStore {
public:
    // When an answer is a lambda that is itself a coroutine, its captures live inside this
    // std::function and not in the running task. Replacing the function, or destroying the fake,
    // while such a task is suspended leaves it with dangling captures.
    std::function<QCoro::Task<QVariantList>()> list;
    std::function<QCoro::Task<QVariantList>()> channels;
    // Serves getConversation only. A lookup by peer goes to peerRow, so a test whose code uses
    // both ways to find a conversation has to set both or supply a fallback.
    std::function<QCoro::Task<std::optional<QVariantMap>>(QString conversationId)> row;
    std::function<QCoro::Task<std::optional<QVariantMap>>(QString peerUserId)> peerRow;
    std::function<QCoro::Task<QList<ConversationBrief>>()> briefs;
    std::function<QCoro::Task<std::optional<QString>>(QString conversationId)> peerRemark;
    std::function<QCoro::Task<std::optional<QString>>(QString conversationId, QString senderId)> senderName;
    std::function<QCoro::Task<QMap<QString, QString>>(QStringList peerUserIds)> peerRemarks;
    // Sees only updateConversation. setUnreadCount, clearMentions and updatePeerReadSeqId have
    // functions of their own, so a test following every change to a row has to set those as well.
    std::function<QCoro::Task<void>(QString conversationId, QVariantMap values)> update;
    std::function<QCoro::Task<void>(QString conversationId, qint64 count)> unread;
    std::function<QCoro::Task<void>(QVariantList conversations)> merge;
    // Separate from deleteRow: deleting a conversation does not call this one, and deleting its
    // messages does not call deleteRow.
    std::function<QCoro::Task<void>(QString conversationId)> deleteMessages;
    std::function<QCoro::Task<void>(QString conversationId)> deleteRow;
    std::function<QCoro::Task<void>(QString conversationId)> mentions;
    std::function<QCoro::Task<std::optional<QString>>(QString messageId)> conversationOfMessage;
    std::function<QCoro::Task<std::optional<QVariantMap>>(QString conversationId)> latestPreview;
    std::function<QCoro::Task<QVariantList>(QString conversationId)> pinned;
    std::function<QCoro::Task<qint64>(QString conversationId)> clearedBefore;
    std::function<QCoro::Task<void>(QString conversationId, QString messageId)> removePinned;
    std::function<QCoro::Task<void>(QString conversationId, qint64 seqId)> peerReadSeq;
    // Asked once for each subscription and given the listener to keep. To deliver an event later,
    // the test has to connect or store that listener; the fake itself holds no list of
    // subscribers.
    std::function<QMetaObject::Connection(QObject* ctx, std::function<void(QString)> listener)> mentionsClearedStream;
    std::function<QMetaObject::Connection(QObject* ctx, std::function<void(QString, QString)> listener)>
        draftSavedStream;

    // Where a call without an answer goes (none: the empty table's answer).
    std::shared_ptr<ConversationStore> fallback;
    // Each call by its name, in the order made.
    QStringList calls;

    // The log holds the method's name, not the field's: with list set, the entry still reads
    // "getConversationList". The other methods follow the same rule.
    QCoro::Task<QVariantList> getConversationList() override {
        calls << QStringLiteral("getConversationList");
        // The answer is awaited here, so a function that suspends also holds back the caller,
        // which lets a test decide when the rows arrive.
        if (list) co_return co_await list();
        if (fallback) co_return co_await fallback->getConversationList();
        co_return QVariantList();
    }
    QCoro::Task<QVariantList> getChannelConversations() override {
        calls << QStringLiteral("getChannelConversations");
        if (channels) co_return co_await channels();
        if (fallback) co_return co_await fallback->getChannelConversations();
        co_return QVariantList();
    }
    QCoro::Task<std::optional<QVariantMap>> getConversation(QString conversationId) override {
        calls << QStringLiteral("getConversation");
        // An answer that returns nullopt is final: the fallback is asked only when row is unset,
        // not when row finds nothing.
        if (row) co_return co_await row(std::move(conversationId));
        if (fallback) co_return co_await fallback->getConversation(std::move(conversationId));
        co_return std::nullopt;
    }
    // The id is taken by value so that it lives in the coroutine's own frame; a reference could
    // dangle once the task has suspended.
    QCoro::Task<std::optional<QVariantMap>> getConversationByPeer(QString peerUserId) override {
        calls << QStringLiteral("getConversationByPeer");
        if (peerRow) co_return co_await peerRow(std::move(peerUserId));
        if (fallback) co_return co_await fallback->getConversationByPeer(std::move(peerUserId));
        co_return std::nullopt;
    }
    QCoro::Task<QList<ConversationBrief>> getConversationBriefs() override {
        calls << QStringLiteral("getConversationBriefs");
        if (briefs) co_return co_await briefs();
        if (fallback) co_return co_await fallback->getConversationBriefs();
        co_return QList<ConversationBrief>();
    }
    QCoro::Task<std::optional<QString>> getPeerRemark(QString conversationId) override {
        calls << QStringLiteral("getPeerRemark");
        if (peerRemark) co_return co_await peerRemark(std::move(conversationId));
        if (fallback) co_return co_await fallback->getPeerRemark(std::move(conversationId));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> groupSenderName(QString conversationId, QString senderId) override {
        calls << QStringLiteral("groupSenderName");
        if (senderName) co_return co_await senderName(std::move(conversationId), std::move(senderId));
        if (fallback) co_return co_await fallback->groupSenderName(std::move(conversationId), std::move(senderId));
        co_return std::nullopt;
    }
    // One call covers the whole list of peers and adds one log entry, however many ids it holds.
    // The answer's map is returned unchanged, so peers it leaves out stay absent.
    QCoro::Task<QMap<QString, QString>> getPeerRemarks(QStringList peerUserIds) override {
        calls << QStringLiteral("getPeerRemarks");
        if (peerRemarks) co_return co_await peerRemarks(std::move(peerUserIds));
        if (fallback) co_return co_await fallback->getPeerRemarks(std::move(peerUserIds));
        co_return QMap<QString, QString>();
    }
    // With update set and a fallback present, the fallback keeps its old row: after updating "c1",
    // getConversation("c1") still reads the earlier values from it. A test that wants to observe a
    // write and also have it stored calls the fallback from its own function.
    QCoro::Task<void> updateConversation(QString conversationId, QVariantMap values) override {
        calls << QStringLiteral("updateConversation");
        // With neither answerer the coroutine simply runs to its end, so the awaiting caller sees
        // a write that succeeded and changed nothing.
        if (update)
            co_await update(std::move(conversationId), std::move(values));
        else if (fallback)
            co_await fallback->updateConversation(std::move(conversationId), std::move(values));
    }
    QCoro::Task<void> setUnreadCount(QString conversationId, qint64 count) override {
        calls << QStringLiteral("setUnreadCount");
        if (unread)
            co_await unread(std::move(conversationId), count);
        else if (fallback)
            co_await fallback->setUnreadCount(std::move(conversationId), count);
    }
    // The list is passed on as received; any merging is done by the answerer, so without one a
    // later getConversationList() is still empty.
    QCoro::Task<void> mergeConversationList(QVariantList conversations) override {
        calls << QStringLiteral("mergeConversationList");
        if (merge)
            co_await merge(std::move(conversations));
        else if (fallback)
            co_await fallback->mergeConversationList(std::move(conversations));
    }
    QCoro::Task<void> deleteConversationMessages(QString conversationId) override {
        calls << QStringLiteral("deleteConversationMessages");
        if (deleteMessages)
            co_await deleteMessages(std::move(conversationId));
        else if (fallback)
            co_await fallback->deleteConversationMessages(std::move(conversationId));
    }
    QCoro::Task<void> deleteConversation(QString conversationId) override {
        calls << QStringLiteral("deleteConversation");
        if (deleteRow)
            co_await deleteRow(std::move(conversationId));
        else if (fallback)
            co_await fallback->deleteConversation(std::move(conversationId));
    }
    QCoro::Task<void> clearMentions(QString conversationId) override {
        calls << QStringLiteral("clearMentions");
        if (mentions)
            co_await mentions(std::move(conversationId));
        else if (fallback)
            co_await fallback->clearMentions(std::move(conversationId));
    }
    QCoro::Task<std::optional<QString>> getConversationIdOfMessage(QString messageId) override {
        calls << QStringLiteral("getConversationIdOfMessage");
        if (conversationOfMessage) co_return co_await conversationOfMessage(std::move(messageId));
        if (fallback) co_return co_await fallback->getConversationIdOfMessage(std::move(messageId));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QVariantMap>> getLatestMessagePreview(QString conversationId) override {
        calls << QStringLiteral("getLatestMessagePreview");
        if (latestPreview) co_return co_await latestPreview(std::move(conversationId));
        if (fallback) co_return co_await fallback->getLatestMessagePreview(std::move(conversationId));
        co_return std::nullopt;
    }
    QCoro::Task<QVariantList> getPinnedMessages(QString conversationId) override {
        calls << QStringLiteral("getPinnedMessages");
        if (pinned) co_return co_await pinned(std::move(conversationId));
        if (fallback) co_return co_await fallback->getPinnedMessages(std::move(conversationId));
        co_return QVariantList();
    }
    // The result is a plain number, so the empty answer is 0 where the row lookups can say
    // nullopt.
    QCoro::Task<qint64> getClearedBeforeSeqId(QString conversationId) override {
        calls << QStringLiteral("getClearedBeforeSeqId");
        if (clearedBefore) co_return co_await clearedBefore(std::move(conversationId));
        if (fallback) co_return co_await fallback->getClearedBeforeSeqId(std::move(conversationId));
        co_return 0;
    }
    QCoro::Task<void> removePinnedMessage(QString conversationId, QString messageId) override {
        calls << QStringLiteral("removePinnedMessage");
        if (removePinned)
            co_await removePinned(std::move(conversationId), std::move(messageId));
        else if (fallback)
            co_await fallback->removePinnedMessage(std::move(conversationId), std::move(messageId));
    }
    QCoro::Task<void> updatePeerReadSeqId(QString conversationId, qint64 seqId) override {
        calls << QStringLiteral("updatePeerReadSeqId");
        if (peerReadSeq)
            co_await peerReadSeq(std::move(conversationId), seqId);
        else if (fallback)
            co_await fallback->updatePeerReadSeqId(std::move(conversationId), seqId);
    }
    // Not a coroutine: the subscription is in place, or refused, by the time this returns.
    QMetaObject::Connection subscribeMentionsCleared(QObject* ctx, std::function<void(QString)> listener) override {
        calls << QStringLiteral("subscribeMentionsCleared");
        if (mentionsClearedStream) return mentionsClearedStream(ctx, std::move(listener));
        // A default-constructed Connection tests as false and disconnecting it does nothing, so
        // callers may hold and drop it like a real one, though the listener is never called.
        return fallback ? fallback->subscribeMentionsCleared(ctx, std::move(listener)) : QMetaObject::Connection();
    }
    QMetaObject::Connection subscribeDraftSaved(QObject* ctx, std::function<void(QString, QString)> listener) override {
        calls << QStringLiteral("subscribeDraftSaved");
        if (draftSavedStream) return draftSavedStream(ctx, std::move(listener));
        return fallback ? fallback->subscribeDraftSaved(ctx, std::move(listener)) : QMetaObject::Connection();
    }
};

// The commands sent, in order, and how often a remark change was announced.
class FakeConversationCommands : public ConversationCommands {
public:
    // Holds the raw JSON text, so a test has to parse an entry before comparing fields if the key
    // order is not fixed.
    QStringList sent;
    // Counts announcements only; they are not placed among the entries of sent, so the order
    // between the two cannot be read back.
    int remarkChanges = 0;

    void sendJson(QString text) override { sent << std::move(text); }
    void afterPeerRemarkChanged() override { ++remarkChanges; }
};

}  // namespace qv::test
