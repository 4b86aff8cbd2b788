#include "im/api/wire_feature_hooks.h"

#include "data/db/im_database.h"
#include "data/db/sticker_store.h"
#include "im/api/feature_hook_records.h"
#include "im/ws/ws_client.h"

namespace qv {

namespace {

template <typename Signal>
StreamSubscribe<QVariantMap> mapStream(WsClient* ws, Signal signal) {
    return [ws, signal](QObject* ctx, std::function<void(QVariantMap)> listener) {
        return QObject::connect(ws, signal, ctx, [listener](const QVariantMap& map) { listener(map); });
    };
}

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

void wireFeatureHooks(WsClient* ws, ImDatabase* db) {
    GroupHooks group;
    group.groupEvents = mapStream(ws, &WsClient::groupEvent);
    group.groupReadEvents = mapStream(ws, &WsClient::groupReadEvent);
    group.groupSettingsEvents = mapStream(ws, &WsClient::groupSettingsEvent);
    group.createGroup = [ws](QString name, QStringList memberIds, std::optional<QString> avatarUrl, int joinMode,
                             int maxMembers) {
        ws->sendCreateGroup(name, memberIds, std::move(avatarUrl), joinMode, maxMembers);
    };
    group.searchGroups = [ws](QString keyword) { ws->sendSearchGroups(keyword); };
    group.applyJoin = [ws](QString c, QString message) { ws->sendGroupApplyJoin(c, message); };
    group.getGroupMembers = [ws](QString c) { ws->sendGetGroupMembers(c); };
    group.getJoinRequests = [ws](QString c) { ws->sendGetJoinRequests(c); };
    group.updateGroup = [ws](QString c, std::optional<QString> name, std::optional<QString> avatarUrl) {
        ws->sendGroupUpdate(c, std::move(name), std::move(avatarUrl));
    };
    group.updateMyNickname = [ws](QString c, std::optional<QString> n) { ws->sendGroupUpdateMyNickname(c, n); };
    group.updateRemark = [ws](QString c, std::optional<QString> r) { ws->sendGroupUpdateRemark(c, r); };
    group.setAnnouncement = [ws](QString c, QString content) { ws->sendGroupSetAnnouncement(c, content); };
    group.deleteAnnouncement = [ws](QString c, QString id) { ws->sendGroupDeleteAnnouncement(c, id); };
    group.saveToContacts = [ws](QString c, bool save) { ws->sendGroupSaveToContacts(c, save); };
    group.setHistoryVisible = [ws](QString c, bool v) { ws->sendGroupSetHistoryVisible(c, v); };
    group.setMuteAll = [ws](QString c, bool mute) { ws->sendGroupSetMuteAll(c, mute); };
    group.setBlockLinks = [ws](QString c, bool block) { ws->sendGroupSetBlockLinks(c, block); };
    group.setJoinMode = [ws](QString c, int mode) { ws->sendGroupSetJoinMode(c, mode); };
    group.setAddFriendMode = [ws](QString c, int mode) { ws->sendGroupSetAddFriendMode(c, mode); };
    group.invite = [ws](QString c, QStringList ids) { ws->sendGroupInvite(c, ids); };
    group.transferOwner = [ws](QString c, QString owner) { ws->sendGroupTransferOwner(c, owner); };
    group.setAdmin = [ws](QString c, QString t, bool isAdmin) { ws->sendGroupSetAdmin(c, t, isAdmin); };
    group.muteMember = [ws](QString c, QString t, bool mute) { ws->sendGroupMuteMember(c, t, mute); };
    group.kick = [ws](QString c, QString t) { ws->sendGroupKick(c, t); };
    group.kickInactive = [ws](QString c, QStringList ids) { ws->sendGroupKickInactive(c, ids); };
    group.approveJoin = [ws](QString id) { ws->sendGroupApproveJoin(id); };
    group.rejectJoin = [ws](QString id) { ws->sendGroupRejectJoin(id); };
    group.quit = [ws](QString c) { ws->sendGroupQuit(c); };
    group.disband = [ws](QString c) { ws->sendGroupDisband(c); };
    GroupHooks::slot() = std::move(group);

    GroupStoreHooks groupStore;
    groupStore.getSavedGroups = [db] { return db->conversations().getSavedGroups(); };
    groupStore.getGroupMembers = [db](QString c) { return db->groupFriends().getGroupMembers(c); };
    groupStore.saveGroupMembers = [db](QString c, QVariantList m) { return db->groupFriends().saveGroupMembers(c, m); };
    groupStore.getGroupReadMap = [db](QString c) { return db->groupFriends().getGroupReadMap(c); };
    GroupStoreHooks::slot() = std::move(groupStore);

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
