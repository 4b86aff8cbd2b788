/*
 * Two thin adapters put group features on top of a connection and a local store. The channel turns
 * three signals of the socket client into plain listeners and forwards each command to one of the
 * client's two helpers: groups() for creating, finding, joining, membership and roles,
 * groupSettings() for the properties of an existing group. Commands return nothing, so a caller
 * learns no outcome from the call itself. The store adapter hands back the tasks of the database's
 * own access objects, to be awaited by the caller.
 */
#include "im/api/connection_groups.h"

#include "data/db/im_database.h"
#include "im/ws/ws_client.h"

namespace qv {

namespace {

// Shared by the three subscriptions below, which differ only in the signal. The connection is
// bound to ctx, so Qt drops it when ctx or the client is destroyed, and the listener may use ctx
// without a test of its own.
template <typename Signal>
QMetaObject::Connection listen(WsClient* ws, Signal signal, QObject* ctx, GroupChannel::Listener listener) {
    // The listener is moved into the lambda, which then owns it for as long as the connection
    // lasts. The lambda is not mutable, so the listener must be callable as a const object.
    return QObject::connect(ws, signal, ctx,
                            [listener = std::move(listener)](const QVariantMap& map) { listener(map); });
}

}  // namespace

QMetaObject::Connection ConnectionGroupChannel::onGroupEvent(QObject* ctx, Listener listener) {
    return listen(ws_, &WsClient::groupEvent, ctx, std::move(listener));
}

QMetaObject::Connection ConnectionGroupChannel::onGroupRead(QObject* ctx, Listener listener) {
    return listen(ws_, &WsClient::groupReadEvent, ctx, std::move(listener));
}

QMetaObject::Connection ConnectionGroupChannel::onGroupSettings(QObject* ctx, Listener listener) {
    return listen(ws_, &WsClient::groupSettingsEvent, ctx, std::move(listener));
}

// The two trailing ints have the same type, so swapping joinMode and maxMembers would still
// compile; keep the order the same here, in the header and at the callers.
void ConnectionGroupChannel::createGroup(QString name, QStringList memberIds, std::optional<QString> avatarUrl,
                                         int joinMode, int maxMembers) {
    ws_->groups().create(name, memberIds, std::move(avatarUrl), joinMode, maxMembers);
}

void ConnectionGroupChannel::searchGroups(QString keyword) { ws_->groups().search(keyword); }

void ConnectionGroupChannel::applyJoin(QString c, QString message) { ws_->groups().applyJoin(c, message); }

void ConnectionGroupChannel::requestMembers(QString c) { ws_->groups().requestMembers(c); }

void ConnectionGroupChannel::requestJoinRequests(QString c) { ws_->groups().requestJoinRequests(c); }

// Both optionals are handed on as they came, so a field the caller left out stays distinct from
// one set to an empty string.
void ConnectionGroupChannel::updateGroup(QString c, std::optional<QString> name, std::optional<QString> avatarUrl) {
    ws_->groupSettings().update(c, std::move(name), std::move(avatarUrl));
}

void ConnectionGroupChannel::updateMyNickname(QString c, std::optional<QString> nickname) {
    ws_->groupSettings().updateMyNickname(c, nickname);
}

void ConnectionGroupChannel::updateRemark(QString c, std::optional<QString> remark) {
    ws_->groupSettings().updateRemark(c, remark);
}

void ConnectionGroupChannel::setAnnouncement(QString c, QString content) {
    ws_->groupSettings().setAnnouncement(c, content);
}

void ConnectionGroupChannel::deleteAnnouncement(QString c, QString id) {
    ws_->groupSettings().deleteAnnouncement(c, id);
}

void ConnectionGroupChannel::setSavedToContacts(QString c, bool save) {
    ws_->groupSettings().setSavedToContacts(c, save);
}

void ConnectionGroupChannel::setHistoryVisible(QString c, bool visible) {
    ws_->groupSettings().setHistoryVisible(c, visible);
}

void ConnectionGroupChannel::setMuteAll(QString c, bool mute) { ws_->groupSettings().setMuteAll(c, mute); }

void ConnectionGroupChannel::setBlockLinks(QString c, bool block) { ws_->groupSettings().setBlockLinks(c, block); }

void ConnectionGroupChannel::setJoinMode(QString c, int mode) { ws_->groupSettings().setJoinMode(c, mode); }

void ConnectionGroupChannel::setAddFriendMode(QString c, int mode) { ws_->groupSettings().setAddFriendMode(c, mode); }

void ConnectionGroupChannel::inviteMembers(QString c, QStringList ids) { ws_->groups().invite(c, ids); }

void ConnectionGroupChannel::transferOwner(QString c, QString owner) { ws_->groups().transferOwner(c, owner); }

void ConnectionGroupChannel::setAdmin(QString c, QString target, bool isAdmin) {
    ws_->groups().setAdmin(c, target, isAdmin);
}

// Conversation first, then the member, as in setAdmin and kickMember; both are plain strings, so
// the compiler can't catch a swap.
void ConnectionGroupChannel::muteMember(QString c, QString target, bool mute) {
    ws_->groups().muteMember(c, target, mute);
}

void ConnectionGroupChannel::kickMember(QString c, QString target) { ws_->groups().kick(c, target); }

void ConnectionGroupChannel::kickInactive(QString c, QStringList ids) { ws_->groups().kickInactive(c, ids); }

// Names only the request, not the group, unlike the other membership commands; rejectJoin does the
// same.
void ConnectionGroupChannel::approveJoin(QString requestId) { ws_->groups().approveJoin(requestId); }

void ConnectionGroupChannel::rejectJoin(QString requestId) { ws_->groups().rejectJoin(requestId); }

void ConnectionGroupChannel::quitGroup(QString c) { ws_->groups().quit(c); }

void ConnectionGroupChannel::disbandGroup(QString c) { ws_->groups().disband(c); }

// Not a coroutine: the database's own task is returned, so nothing here runs after the call and
// this adapter isn't touched while the caller awaits. The other three methods work the same way.
QCoro::Task<QVariantList> StoredGroups::loadSavedGroups() { return db_->conversations().getSavedGroups(); }

QCoro::Task<QVariantList> StoredGroups::loadLocalMembers(QString c) { return db_->groupFriends().getGroupMembers(c); }

QCoro::Task<void> StoredGroups::saveLocalMembers(QString c, QVariantList members) {
    return db_->groupFriends().saveGroupMembers(c, members);
}

QCoro::Task<QMap<QString, qint64>> StoredGroups::loadReadMap(QString c) {
    return db_->groupFriends().getGroupReadMap(c);
}

}  // namespace qv
