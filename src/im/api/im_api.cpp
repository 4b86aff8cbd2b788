#include "im/api/im_api.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "data/db/removed_conversation_registry.h"
#include "im/api/hook_defaults.h"

namespace qv {

namespace {

using namespace hook_defaults;

QString compact(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

}  // namespace

ConversationStoreApi ConversationStoreApi::fromHooks() {
    ConversationStoreApi api;
    api.store = ConversationStoreHooks::slot().value_or(ConversationStoreHooks{});
    (void)RemovedConversationRegistry::instance();
    api.commands = ConversationCommandHooks::slot().value_or(ConversationCommandHooks{});
    auto& s = api.store;
    fill(s.getConversationList, [] { return value(QVariantList()); });
    fill(s.mentionsCleared, noStream<QString>());
    fill(s.draftSaved, noStream<QString, QString>());
    fill(s.getChannelConversations, [] { return value(QVariantList()); });
    fill(s.getConversation, [](QString) { return value(std::optional<QVariantMap>()); });
    fill(s.getPeerRemark, [](QString) { return value(std::optional<QString>()); });
    fill(s.groupSenderName, [](QString, QString) { return value(std::optional<QString>()); });
    fill(s.getPeerRemarks, [](QStringList) { return value(QMap<QString, QString>()); });
    fill(s.updateConversation, [](QString, QVariantMap) { return nothing(); });
    fill(s.setUnreadCount, [](QString, qint64) { return nothing(); });
    fill(s.mergeConversationList, [](QVariantList) { return nothing(); });
    fill(s.deleteConversationMessages, [](QString) { return nothing(); });
    fill(s.deleteConversation, [](QString) { return nothing(); });
    fill(s.clearMentions, [](QString) { return nothing(); });
    fill(s.getConversationIdOfMessage, [](QString) { return value(std::optional<QString>()); });
    fill(s.getLatestMessagePreview, [](QString) { return value(std::optional<QVariantMap>()); });
    fill(s.getPinnedMessages, [](QString) { return value(QVariantList()); });
    fill(s.getClearedBeforeSeqId, [](QString) { return value(qint64(0)); });
    fill(s.removePinnedMessage, [](QString, QString) { return nothing(); });
    fill(s.updatePeerReadSeqId, [](QString, qint64) { return nothing(); });
    fill(api.commands.sendJson, [](QString) {});
    fill(api.commands.afterPeerRemarkChanged, [] {});
    return api;
}

QCoro::Task<void> ConversationStoreApi::clearUnread(QString conversationId) {
    co_await store.setUnreadCount(conversationId, 0);
}

QCoro::Task<void> ConversationStoreApi::setPinned(QString conversationId, bool pinned) {
    QVariantMap command;
    command.insert(QStringLiteral("type"), QStringLiteral("set_conversation_pin"));
    command.insert(QStringLiteral("conversationId"), conversationId);
    command.insert(QStringLiteral("pinned"), pinned);
    commands.sendJson(compact(command));
    QVariantMap values;
    values.insert(QStringLiteral("pinned"), pinned ? 1 : 0);
    co_await store.updateConversation(conversationId, values);
}

QCoro::Task<void> ConversationStoreApi::setMuted(QString conversationId, bool muted) {
    QVariantMap command;
    command.insert(QStringLiteral("type"), QStringLiteral("set_conversation_mute"));
    command.insert(QStringLiteral("conversationId"), conversationId);
    command.insert(QStringLiteral("muted"), muted);
    commands.sendJson(compact(command));
    QVariantMap values;
    values.insert(QStringLiteral("muted"), muted ? 1 : 0);
    co_await store.updateConversation(conversationId, values);
}

QCoro::Task<void> ConversationStoreApi::setPeerRemark(QString conversationId, QString remark) {
    const QVariant stored = remark.isEmpty() ? QVariant() : QVariant(remark);
    QVariantMap values;
    values.insert(QStringLiteral("peer_remark"), stored);
    co_await store.updateConversation(conversationId, values);
    QVariantMap command;
    command.insert(QStringLiteral("type"), QStringLiteral("set_conversation_peer_remark"));
    command.insert(QStringLiteral("conversationId"), conversationId);
    command.insert(QStringLiteral("remark"), stored);
    commands.sendJson(compact(command));
    commands.afterPeerRemarkChanged();
}

PushTokenService PushTokenService::create() {
    return PushTokenService{[] { return false; }};
}

std::optional<QString> firstNonEmpty(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a && !a->isEmpty()) {
        return a;
    }
    if (b && !b->isEmpty()) {
        return b;
    }
    return std::nullopt;
}

}  // namespace qv
