#include "im/api/wire_feature_hooks.h"

#include "data/db/im_database.h"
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

    ConversationBriefsHook briefs;
    briefs.load = [db] { return db->conversations().getConversationBriefs(); };
    ConversationBriefsHook::slot() = std::move(briefs);
}

}  // namespace qv
