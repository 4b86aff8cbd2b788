#include "im/api/im_api.h"

#include "im/api/hook_defaults.h"

namespace qv {

namespace {

using namespace hook_defaults;

}  // namespace

ImApi ImApi::fromHooks() {
    ImApi api;
    api.transport = ImTransportHooks::slot().value_or(ImTransportHooks{});
    api.store = MessageStoreHooks::slot().value_or(MessageStoreHooks{});
    auto& t = api.transport;
    fill(t.messageEvents, noStream<QVariantMap>());
    fill(t.pinResultEvents, noStream<QVariantMap>());
    fill(t.unconfirmedOnDisconnect, noStream<QStringList>());
    fill(t.typingEvents, noStream<QVariantMap>());
    fill(t.presenceEvents, noStream<QVariantMap>());
    fill(t.authSuccessSignals, noStream<>());
    fill(t.conversationsChanged, noStream<>());
    fill(t.isConnected, [] { return false; });
    fill(t.isAuthenticated, [] { return false; });
    fill(t.connectionState, [] { return QStringLiteral("disconnected"); });
    fill(t.connectionStateChanges, noStream<>());
    fill(t.sendJson, [](QString) {});
    fill(t.sendChatMessage, [](QString, QString, ChatSendOptions o) { return o.clientMessageId.value_or(QString()); });
    fill(t.hasSendTimeout, [](QString) { return false; });
    fill(t.cancelChatMessage, [](QString) { return false; });
    fill(t.queryRecentMessages, [](QString, int) {});
    fill(t.queryMessagesBefore, [](QString, std::optional<qint64>, int) {});
    fill(t.requestSync, [](QString, qint64, bool, std::optional<int>, std::optional<QString>, int) {});
    fill(t.reportReadPoint, [](QString, qint64) {});
    fill(t.flushReadPoints, [] {});
    fill(t.sendTypingStatus, [](QString) {});
    fill(t.sendPresenceQuery, [](QString) {});
    fill(t.claimBackgroundPage, [](QString, qint64, QString, int) { return ChatPagingClaimResult::invalid; });
    fill(t.clearBackgroundPagingClaims, [](QString) {});
    fill(t.pinMessage, [](QString, QString) {});
    fill(t.unpinMessage, [](QString, QString) {});
    fill(t.deleteMessage, [](QString, bool) {});
    fill(t.recallMessage, [](QString) {});
    fill(t.forwardMessage, [](QString, QString) {});
    fill(t.getActiveConversationId, [] { return std::optional<QString>(); });
    fill(t.setActiveConversationId, [](std::optional<QString>) {});
    auto& s = api.store;
    fill(s.saveDraft, [](QString, QString) { return nothing(); });
    fill(s.getDraft, [](QString) { return value(std::optional<QString>()); });
    fill(s.getSeqIdOfMessage, [](QString, QString) { return value(std::optional<qint64>()); });
    fill(s.getMessagesByContentTypes,
         [](QString, std::optional<qint64>, QList<int>, int) { return value(QVariantList()); });
    fill(s.queryMessagesBySeq,
         [](QString, std::optional<qint64>, qint64, std::optional<qint64>, int) { return value(QVariantList()); });
    fill(s.getMessagesAroundSeq, [](QString, qint64, qint64, int) { return value(QVariantList()); });
    fill(s.searchMessagesInConversation, [](QString, QString, int) { return value(QVariantList()); });
    fill(s.savePendingMessage,
         [](QString, QString, QString, int, QString, PendingMessageOptions) { return nothing(); });
    fill(s.deletePendingMessage, [](QString) { return nothing(); });
    fill(s.getPendingMessages, [](std::optional<QString>) { return value(QVariantList()); });
    fill(s.updatePendingSendStatus, [](QString, int) { return nothing(); });
    fill(s.getMaxSeqIds, [] { return value(QMap<QString, qint64>()); });
    api.startBackgroundService = [] { return nothing(); };
    api.stopBackgroundService = [] { return nothing(); };
    return api;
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
