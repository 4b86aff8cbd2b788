#include "im/api/wire_feature_hooks.h"

#include "data/db/im_database.h"
#include "data/db/sticker_store.h"
#include "im/api/feature_hook_records.h"
#include "im/ws/ws_client.h"

namespace qv {

namespace {

template <typename Result>
QList<Result> readRows(const QVariantList& rows) {
    QList<Result> out;
    out.reserve(rows.size());
    for (const QVariant& row : rows) {
        out.append(Result::fromRow(row.toMap()));
    }
    return out;
}

QCoro::Task<QList<MessageSearchResult>> searchMessages(ImDatabase* db, QString keyword, std::optional<int> limit) {
    const QVariantList rows =
        co_await db->messages().searchMessages(keyword, limit.value_or(LocalSearchHooks::defaultMessageLimit));
    co_return readRows<MessageSearchResult>(rows);
}

QCoro::Task<QList<ConversationSearchResult>> searchConversations(ImDatabase* db, QString keyword,
                                                                 std::optional<int> limit) {
    const QVariantList rows = co_await db->conversations().searchDirectConversations(
        keyword, limit.value_or(LocalSearchHooks::defaultConversationLimit));
    co_return readRows<ConversationSearchResult>(rows);
}

QCoro::Task<QList<FriendSearchResult>> searchFriends(ImDatabase* db, QString keyword, std::optional<int> limit) {
    const QVariantList rows =
        co_await db->groupFriends().searchFriends(keyword, limit.value_or(LocalSearchHooks::defaultFriendLimit));
    co_return readRows<FriendSearchResult>(rows);
}

QCoro::Task<QVariantList> loadStickers(ImDatabase* db) {
    auto handle = co_await db->getDatabase();
    co_return co_await loadFavoriteStickerRows(handle);
}

QCoro::Task<void> upsertSticker(ImDatabase* db, QVariantMap sticker) {
    auto handle = co_await db->getDatabase();
    co_await upsertStickerRow(handle, sticker);
}

QCoro::Task<void> deleteSticker(ImDatabase* db, QString stickerId) {
    auto handle = co_await db->getDatabase();
    co_await deleteStickerRow(handle, stickerId);
}

}  // namespace

void wireFeatureHooks(WsClient*, ImDatabase* db) {
    LocalSearchHooks search;
    search.countMessages = [db] { return db->messages().countMessages(); };
    search.searchMessages = [db](QString k, std::optional<int> limit) { return searchMessages(db, k, limit); };
    search.searchConversations = [db](QString k, std::optional<int> limit) {
        return searchConversations(db, k, limit);
    };
    search.searchFriends = [db](QString k, std::optional<int> limit) { return searchFriends(db, k, limit); };
    search.searchGroups = [db](QString k, std::optional<int> limit) {
        return db->conversations().searchGroupConversations(k, limit.value_or(LocalSearchHooks::defaultGroupLimit));
    };
    LocalSearchHooks::slot() = std::move(search);

    MomentCacheHooks moments;
    moments.loadCachedMoments = [db] { return db->moments().getCachedMoments(); };
    moments.saveMoments = [db](QVariantList list, bool replaceAll) {
        return db->moments().saveMoments(list, replaceAll);
    };
    MomentCacheHooks::slot() = std::move(moments);

    StickerStoreHooks stickers;
    stickers.loadFavoriteStickers = [db] { return loadStickers(db); };
    stickers.upsertSticker = [db](QVariantMap s) { return upsertSticker(db, s); };
    stickers.deleteSticker = [db](QString id) { return deleteSticker(db, id); };
    StickerStoreHooks::slot() = std::move(stickers);

    ConversationBriefsHook briefs;
    briefs.load = [db] { return db->conversations().getConversationBriefs(); };
    ConversationBriefsHook::slot() = std::move(briefs);
}

}  // namespace qv
