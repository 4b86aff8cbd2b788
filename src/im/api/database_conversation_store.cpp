/*
 * Serves the conversation store interface from the database. Most methods pick the conversations
 * or the messages access object at the moment of the call, move their arguments into it and return
 * its task unchanged. The sender's name is the exception, since its result type has to be
 * converted and that takes a coroutine. Subscriptions connect listeners directly to the database's
 * signals. None of the pending work refers back to this adapter, so it may be destroyed while a
 * task is awaited, but the database may not.
 */
#include "im/api/database_conversation_store.h"

#include "data/db/im_database.h"

namespace qv {

namespace {

// Over the table itself, which lives as long as the store: the awaited read
// does not depend on this adapter staying alive.
QCoro::Task<std::optional<QString>> storedGroupSenderName(ConversationDao* dao, QString conversationId,
                                                          QString senderId) {
    // The lookup has its own local, which lives in the coroutine's frame until the await below is
    // over; moving it into the await is needed because a task can't be copied.
    auto lookup = dao->groupSenderName(std::move(conversationId), std::move(senderId));
    const QString name = co_await std::move(lookup);
    // The name is wrapped as it is, so an empty name comes back as a present, empty value and not
    // as nullopt. A caller that looks for a missing name has to test for both.
    co_return name;
}

}  // namespace

// The access object is fetched anew on each call instead of being kept in a member. As no co_await
// happens here, this object is no longer needed once the task is returned; the same holds for the
// other forwarding methods.
QCoro::Task<QVariantList> DatabaseConversationStore::getConversationList() {
    return db_.conversations().getConversationList();
}

QCoro::Task<QVariantList> DatabaseConversationStore::getChannelConversations() {
    return db_.conversations().getChannelConversations();
}

QCoro::Task<std::optional<QVariantMap>> DatabaseConversationStore::getConversation(QString conversationId) {
    return db_.conversations().getConversation(std::move(conversationId));
}

QCoro::Task<std::optional<QVariantMap>> DatabaseConversationStore::getConversationByPeer(QString peerUserId) {
    return db_.conversations().getConversationByPeer(std::move(peerUserId));
}

QCoro::Task<QList<ConversationBrief>> DatabaseConversationStore::getConversationBriefs() {
    return db_.conversations().getConversationBriefs();
}

QCoro::Task<std::optional<QString>> DatabaseConversationStore::getPeerRemark(QString conversationId) {
    return db_.conversations().getPeerRemark(std::move(conversationId));
}

QCoro::Task<std::optional<QString>> DatabaseConversationStore::groupSenderName(QString conversationId,
                                                                               QString senderId) {
    // Passes the address of the access object rather than this, since a coroutine member would
    // reach db_ through an adapter that may be gone by the time it resumes.
    return storedGroupSenderName(&db_.conversations(), std::move(conversationId), std::move(senderId));
}

QCoro::Task<QMap<QString, QString>> DatabaseConversationStore::getPeerRemarks(QStringList peerUserIds) {
    return db_.conversations().getPeerRemarks(std::move(peerUserIds));
}

// The map's keys are column names, as the callers in conversation_store.cpp build them, such as
// "pinned" or "peer_remark".
QCoro::Task<void> DatabaseConversationStore::updateConversation(QString conversationId, QVariantMap values) {
    return db_.conversations().updateConversation(std::move(conversationId), std::move(values));
}

QCoro::Task<void> DatabaseConversationStore::setUnreadCount(QString conversationId, qint64 count) {
    return db_.conversations().setUnreadCount(std::move(conversationId), count);
}

QCoro::Task<void> DatabaseConversationStore::mergeConversationList(QVariantList conversations) {
    return db_.conversations().mergeConversationList(std::move(conversations));
}

// Goes to the messages access object, not the conversations one, so removing the conversation's
// own row is a separate call, deleteConversation.
QCoro::Task<void> DatabaseConversationStore::deleteConversationMessages(QString conversationId) {
    return db_.messages().deleteMessagesOfConversation(std::move(conversationId));
}

QCoro::Task<void> DatabaseConversationStore::deleteConversation(QString conversationId) {
    return db_.conversations().deleteConversation(std::move(conversationId));
}

QCoro::Task<void> DatabaseConversationStore::clearMentions(QString conversationId) {
    return db_.conversations().clearMentions(std::move(conversationId));
}

// Also answered from the messages, like the preview below, as it starts from a message's id and
// not from a conversation's.
QCoro::Task<std::optional<QString>> DatabaseConversationStore::getConversationIdOfMessage(QString messageId) {
    return db_.messages().getConversationIdOfMessage(std::move(messageId));
}

QCoro::Task<std::optional<QVariantMap>> DatabaseConversationStore::getLatestMessagePreview(QString conversationId) {
    return db_.messages().getLatestMessagePreview(std::move(conversationId));
}

QCoro::Task<QVariantList> DatabaseConversationStore::getPinnedMessages(QString conversationId) {
    return db_.conversations().getPinnedMessages(std::move(conversationId));
}

QCoro::Task<qint64> DatabaseConversationStore::getClearedBeforeSeqId(QString conversationId) {
    return db_.conversations().getClearedBeforeSeqId(std::move(conversationId));
}

QCoro::Task<void> DatabaseConversationStore::removePinnedMessage(QString conversationId, QString messageId) {
    return db_.conversations().removePinnedMessage(std::move(conversationId), std::move(messageId));
}

QCoro::Task<void> DatabaseConversationStore::updatePeerReadSeqId(QString conversationId, qint64 seqId) {
    return db_.conversations().updatePeerReadSeqId(std::move(conversationId), seqId);
}

// The lambda owns the listener and captures nothing of this adapter, so the subscription goes on
// after the adapter is destroyed. It ends with ctx, with the database, or when the caller
// disconnects it.
QMetaObject::Connection DatabaseConversationStore::subscribeMentionsCleared(QObject* ctx,
                                                                            std::function<void(QString)> listener) {
    return QObject::connect(&db_, &ImDatabase::mentionsCleared, ctx,
                            [listener = std::move(listener)](const QString& id) { listener(id); });
}

QMetaObject::Connection DatabaseConversationStore::subscribeDraftSaved(QObject* ctx,
                                                                       std::function<void(QString, QString)> listener) {
    // Both strings are passed on untouched, so the "" of a cleared draft reaches the listener as
    // an ordinary call.
    return QObject::connect(
        &db_, &ImDatabase::draftSaved, ctx,
        [listener = std::move(listener)](const QString& id, const QString& draft) { listener(id, draft); });
}

}  // namespace qv
