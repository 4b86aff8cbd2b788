#include "im/api/feature_hook_records.h"

#include "core/sdk/payload_readers.h"
#include "im/api/hook_defaults.h"

namespace qv {

namespace {

using namespace hook_defaults;

std::optional<QString> textOrNull(const QVariantMap& row, const char* key) {
    const QVariant v = row.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    return toStringOrEmpty(v);
}

QString idText(const QVariantMap& row, const char* key) { return toStringOrEmpty(row.value(QLatin1String(key))); }

}  // namespace

#define QV_FEATURE_HOOK_SLOT(T)         \
    std::optional<T>& T::slot() {       \
        static std::optional<T> record; \
        return record;                  \
    }

QV_FEATURE_HOOK_SLOT(LocalSearchHooks)
QV_FEATURE_HOOK_SLOT(MomentCacheHooks)
QV_FEATURE_HOOK_SLOT(StickerStoreHooks)
QV_FEATURE_HOOK_SLOT(PushBindingHooks)
QV_FEATURE_HOOK_SLOT(ConversationBriefsHook)

#undef QV_FEATURE_HOOK_SLOT

void clearFeatureHookRecordsForTests() {
    LocalSearchHooks::slot().reset();
    MomentCacheHooks::slot().reset();
    StickerStoreHooks::slot().reset();
    PushBindingHooks::slot().reset();
    ConversationBriefsHook::slot().reset();
}

LocalSearchHooks LocalSearchHooks::current() {
    LocalSearchHooks h = slot().value_or(LocalSearchHooks{});
    fill(h.countMessages, [] { return value(qint64(0)); });
    fill(h.searchMessages, [](QString, std::optional<int>) { return value(QList<MessageSearchResult>()); });
    fill(h.searchConversations, [](QString, std::optional<int>) { return value(QList<ConversationSearchResult>()); });
    fill(h.searchFriends, [](QString, std::optional<int>) { return value(QList<FriendSearchResult>()); });
    fill(h.searchGroups, [](QString, std::optional<int>) { return value(QVariantList()); });
    return h;
}

MomentCacheHooks MomentCacheHooks::current() {
    MomentCacheHooks h = slot().value_or(MomentCacheHooks{});
    fill(h.loadCachedMoments, [] { return value(QVariantList()); });
    fill(h.saveMoments, [](QVariantList, bool) { return nothing(); });
    return h;
}

StickerStoreHooks StickerStoreHooks::current() {
    StickerStoreHooks h = slot().value_or(StickerStoreHooks{});
    fill(h.loadFavoriteStickers, [] { return value(QVariantList()); });
    fill(h.upsertSticker, [](QVariantMap) { return nothing(); });
    fill(h.deleteSticker, [](QString) { return nothing(); });
    return h;
}

ConversationBriefsHook ConversationBriefsHook::current() {
    ConversationBriefsHook h = slot().value_or(ConversationBriefsHook{});
    fill(h.load, [] { return value(QList<ConversationBrief>()); });
    return h;
}

PushBindingHooks PushBindingHooks::current() {
    PushBindingHooks h = slot().value_or(PushBindingHooks{});
    fill(h.isPushAvailable, [] { return false; });
    fill(h.isVoipPushAvailable, [] { return false; });
    fill(h.getBindingStatus, [] { return value(QVariantMap{{"bound", false}, {"count", 0}}); });
    fill(h.reportActive, [](QString) { return value(false); });
    fill(h.getStoreLinks, [] { return value(QMap<QString, QString>()); });
    return h;
}

MessageSearchResult MessageSearchResult::fromRow(const QVariantMap& row) {
    MessageSearchResult r;
    r.id = idText(row, "id");
    r.conversationId = idText(row, "conversation_id");
    r.senderId = idText(row, "sender_id");
    r.content = textOrNull(row, "content");
    r.contentType = static_cast<int>(toIntOr(row.value(QStringLiteral("content_type"))));
    const QVariant seq = row.value(QStringLiteral("seq_id"));
    if (!isNullValue(seq)) {
        r.seqId = toIntOr(seq);
    }
    r.createdAt = toIntOr(row.value(QStringLiteral("created_at")));
    r.conversationName = textOrNull(row, "peer_user_name");
    r.conversationAvatar = textOrNull(row, "peer_user_avatar");
    r.conversationType = static_cast<int>(toIntOr(row.value(QStringLiteral("conv_type"))));
    r.senderName = textOrNull(row, "sender_name");
    return r;
}

ConversationSearchResult ConversationSearchResult::fromRow(const QVariantMap& row) {
    ConversationSearchResult r;
    r.id = idText(row, "id");
    r.peerUserId = textOrNull(row, "peer_user_id");
    r.name = textOrNull(row, "peer_user_name");
    if (!r.name) {
        r.name = textOrNull(row, "name");
    }
    r.avatar = textOrNull(row, "peer_user_avatar");
    r.peerRemark = textOrNull(row, "peer_remark");
    r.type = static_cast<int>(toIntOr(row.value(QStringLiteral("type")), 0));
    return r;
}

FriendSearchResult FriendSearchResult::fromRow(const QVariantMap& row) {
    FriendSearchResult r;
    r.id = idText(row, "id");
    if (r.id.isEmpty()) {
        r.id = idText(row, "userId");
    }
    r.name = textOrNull(row, "name");
    r.username = textOrNull(row, "username");
    r.avatar = textOrNull(row, "avatar");
    return r;
}

}  // namespace qv
