/*
 * Holds the empty conversation store and the operations that change a conversation's settings in
 * two places, the local row and the server. Each change builds a small map for the row and another
 * for the command, which is turned into JSON text before it is sent. The order differs on purpose
 * of the operation: the pin and mute flags send first and store afterwards, while a peer's remark
 * is stored first, then sent, then announced. The operations hold their store and commands by
 * value, so both survive the wait for the database.
 */
#include "im/api/conversation_store.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "data/db/conversation_dao.h"

namespace qv {

namespace {

// One line of JSON without whitespace. Keys come out sorted, whatever the order of insertion, and
// an invalid QVariant becomes a JSON null.
QString compact(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

}  // namespace

// Each of these is a coroutine with nothing to wait for, so its task is already finished when the
// caller gets it and awaiting it doesn't suspend.
QCoro::Task<QVariantList> NoConversationStore::getConversationList() { co_return QVariantList(); }

QCoro::Task<QVariantList> NoConversationStore::getChannelConversations() { co_return QVariantList(); }

QCoro::Task<std::optional<QVariantMap>> NoConversationStore::getConversation(QString) { co_return std::nullopt; }

QCoro::Task<std::optional<QVariantMap>> NoConversationStore::getConversationByPeer(QString) { co_return std::nullopt; }

// ConversationBrief is only declared in the header; building a list of it needs the full type,
// which comes with the DAO header.
QCoro::Task<QList<ConversationBrief>> NoConversationStore::getConversationBriefs() {
    co_return QList<ConversationBrief>();
}

QCoro::Task<std::optional<QString>> NoConversationStore::getPeerRemark(QString) { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> NoConversationStore::groupSenderName(QString, QString) { co_return std::nullopt; }

QCoro::Task<QMap<QString, QString>> NoConversationStore::getPeerRemarks(QStringList) {
    co_return QMap<QString, QString>();
}

QCoro::Task<void> NoConversationStore::updateConversation(QString, QVariantMap) { co_return; }

QCoro::Task<void> NoConversationStore::setUnreadCount(QString, qint64) { co_return; }

QCoro::Task<void> NoConversationStore::mergeConversationList(QVariantList) { co_return; }

QCoro::Task<void> NoConversationStore::deleteConversationMessages(QString) { co_return; }

QCoro::Task<void> NoConversationStore::deleteConversation(QString) { co_return; }

QCoro::Task<void> NoConversationStore::clearMentions(QString) { co_return; }

QCoro::Task<std::optional<QString>> NoConversationStore::getConversationIdOfMessage(QString) { co_return std::nullopt; }

QCoro::Task<std::optional<QVariantMap>> NoConversationStore::getLatestMessagePreview(QString) {
    co_return std::nullopt;
}

QCoro::Task<QVariantList> NoConversationStore::getPinnedMessages(QString) { co_return QVariantList(); }

// Zero here means that nothing was cleared, since the return type has no room for an absent value.
QCoro::Task<qint64> NoConversationStore::getClearedBeforeSeqId(QString) { co_return 0; }

QCoro::Task<void> NoConversationStore::removePinnedMessage(QString, QString) { co_return; }

QCoro::Task<void> NoConversationStore::updatePeerReadSeqId(QString, qint64) { co_return; }

// The listener is dropped at once; the invalid connection tells the caller that it will never be
// called.
QMetaObject::Connection NoConversationStore::subscribeMentionsCleared(QObject*, std::function<void(QString)>) {
    return {};
}

QMetaObject::Connection NoConversationStore::subscribeDraftSaved(QObject*, std::function<void(QString, QString)>) {
    return {};
}

// Only the local row is changed, no command is sent. The coroutine's copy of the pointer keeps the
// store alive until the write is done.
QCoro::Task<void> clearUnread(std::shared_ptr<ConversationStore> store, QString conversationId) {
    co_await store->setUnreadCount(conversationId, 0);
}

namespace {

// A flag of the conversation: the command to the server first, then the
// stored row's column (1 or 0).
QCoro::Task<void> setConversationFlag(ConversationAccess access, QString conversationId, QString commandType,
                                      QString field, bool on) {
    // Pinning "c1" gives {"conversationId":"c1","pinned":true,"type":"set_conversation_pin"} for
    // the server and pinned = 1 for the row. The field name serves as both JSON key and column
    // name, so the two must stay the same.
    QVariantMap command;
    command.insert(QStringLiteral("type"), commandType);
    command.insert(QStringLiteral("conversationId"), conversationId);
    command.insert(field, on);
    // A QCoro task starts running when called, so the command goes out before the caller even
    // receives the task. sendJson reports no result, so the row below is written whether or not
    // the command was delivered.
    access.commands->sendJson(compact(command));
    QVariantMap values;
    values.insert(field, on ? 1 : 0);
    co_await access.store->updateConversation(conversationId, values);
}

}  // namespace

// A plain function that moves its arguments on; the coroutine it calls holds them while the write
// is pending.
QCoro::Task<void> setConversationPinned(ConversationAccess access, QString conversationId, bool pinned) {
    return setConversationFlag(std::move(access), std::move(conversationId), QStringLiteral("set_conversation_pin"),
                               QStringLiteral("pinned"), pinned);
}

QCoro::Task<void> setConversationMuted(ConversationAccess access, QString conversationId, bool muted) {
    return setConversationFlag(std::move(access), std::move(conversationId), QStringLiteral("set_conversation_mute"),
                               QStringLiteral("muted"), muted);
}

QCoro::Task<void> setPeerRemark(ConversationAccess access, QString conversationId, QString remark) {
    // An empty or null remark becomes an invalid QVariant, so the command carries "remark":null
    // rather than "". The row gets the same value, which keeps both sides agreeing on what cleared
    // means.
    const QVariant stored = remark.isEmpty() ? QVariant() : QVariant(remark);
    QVariantMap values;
    values.insert(QStringLiteral("peer_remark"), stored);
    // If this write throws, the lines below don't run: the server isn't told and no change is
    // announced.
    co_await access.store->updateConversation(conversationId, values);
    QVariantMap command;
    command.insert(QStringLiteral("type"), QStringLiteral("set_conversation_peer_remark"));
    command.insert(QStringLiteral("conversationId"), conversationId);
    command.insert(QStringLiteral("remark"), stored);
    access.commands->sendJson(compact(command));
    // Comes last, so that whatever reacts to it finds the new remark already in the row.
    access.commands->afterPeerRemarkChanged();
}

}  // namespace qv
