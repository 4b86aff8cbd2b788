#pragma once

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/feature_hook_records.h"

namespace qv {

// The one gateway of the group screens to the server and to the local
// store. Commands are one-way: they return nothing, their outcome arrives
// later on the group event stream. A facade keeps no state: it is a snapshot
// of the hook records taken when it was built, so build one per use
// (createGroupOperations) and a hook registered later is seen.
class GroupOperations {
public:
    GroupOperations(GroupHooks hooks, GroupStoreHooks store) : hooks_(std::move(hooks)), store_(std::move(store)) {}

    using Listener = std::function<void(QVariantMap)>;
    // Each listens for the life of ctx; the answer is invalid when no
    // stream is registered (nothing will arrive).
    QMetaObject::Connection onGroupEvent(QObject* ctx, Listener l) const {
        return hooks_.groupEvents(ctx, std::move(l));
    }
    QMetaObject::Connection onGroupRead(QObject* ctx, Listener l) const {
        return hooks_.groupReadEvents(ctx, std::move(l));
    }
    QMetaObject::Connection onGroupSettings(QObject* ctx, Listener l) const {
        return hooks_.groupSettingsEvents(ctx, std::move(l));
    }

    void createGroup(const QString& name, const QStringList& memberIds,
                     const std::optional<QString>& avatarUrl = std::nullopt, int joinMode = 0,
                     int maxMembers = GroupHooks::defaultMaxMembers) const {
        hooks_.createGroup(name, memberIds, avatarUrl, joinMode, maxMembers);
    }
    void requestMembers(const QString& c) const { hooks_.getGroupMembers(c); }
    void requestJoinRequests(const QString& c) const { hooks_.getJoinRequests(c); }
    void updateGroup(const QString& c, const std::optional<QString>& name,
                     const std::optional<QString>& avatarUrl) const {
        hooks_.updateGroup(c, name, avatarUrl);
    }
    // nullopt clears (sent as JSON null).
    void updateMyNickname(const QString& c, const std::optional<QString>& nickname) const {
        hooks_.updateMyNickname(c, nickname);
    }
    void updateRemark(const QString& c, const std::optional<QString>& remark) const { hooks_.updateRemark(c, remark); }
    void setAnnouncement(const QString& c, const QString& content) const { hooks_.setAnnouncement(c, content); }
    void deleteAnnouncement(const QString& c, const QString& id) const { hooks_.deleteAnnouncement(c, id); }
    void setSavedToContacts(const QString& c, bool save) const { hooks_.saveToContacts(c, save); }
    void setHistoryVisible(const QString& c, bool v) const { hooks_.setHistoryVisible(c, v); }
    void setMuteAll(const QString& c, bool mute) const { hooks_.setMuteAll(c, mute); }
    void setBlockLinks(const QString& c, bool block) const { hooks_.setBlockLinks(c, block); }
    void setJoinMode(const QString& c, int mode) const { hooks_.setJoinMode(c, mode); }
    void setAddFriendMode(const QString& c, int mode) const { hooks_.setAddFriendMode(c, mode); }
    void inviteMembers(const QString& c, const QStringList& ids) const { hooks_.invite(c, ids); }
    void transferOwner(const QString& c, const QString& newOwnerId) const { hooks_.transferOwner(c, newOwnerId); }
    void setAdmin(const QString& c, const QString& target, bool isAdmin) const { hooks_.setAdmin(c, target, isAdmin); }
    void muteMember(const QString& c, const QString& target, bool mute) const { hooks_.muteMember(c, target, mute); }
    void kickMember(const QString& c, const QString& target) const { hooks_.kick(c, target); }
    void kickInactive(const QString& c, const QStringList& ids) const { hooks_.kickInactive(c, ids); }
    void approveJoin(const QString& requestId) const { hooks_.approveJoin(requestId); }
    void rejectJoin(const QString& requestId) const { hooks_.rejectJoin(requestId); }
    void quitGroup(const QString& c) const { hooks_.quit(c); }
    void disbandGroup(const QString& c) const { hooks_.disband(c); }

    // Saved groups (type 1, saved to contacts), by name.
    QCoro::Task<QVariantList> loadSavedGroups() const { return store_.getSavedGroups(); }
    // GroupMemberRow maps (snake_case), highest role first.
    QCoro::Task<QVariantList> loadLocalMembers(QString c) const { return store_.getGroupMembers(std::move(c)); }
    // Replaces the group's rows in one transaction; an empty list keeps them.
    QCoro::Task<void> saveLocalMembers(QString c, QVariantList members) const {
        return store_.saveGroupMembers(std::move(c), std::move(members));
    }
    // A fresh map (user id -> read seq) the caller may change freely.
    QCoro::Task<QMap<QString, qint64>> loadReadMap(QString c) const { return store_.getGroupReadMap(std::move(c)); }

private:
    GroupHooks hooks_;
    GroupStoreHooks store_;
};

GroupOperations createGroupOperations();

// Shortcuts that build a facade and use one slot.
QMetaObject::Connection groupEventStream(QObject* ctx, GroupOperations::Listener listener);
void requestGroupMembers(const QString& conversationId);
QCoro::Task<QVariantList> loadLocalGroupMembers(QString conversationId);
QCoro::Task<void> saveLocalGroupMembers(QString conversationId, QVariantList members);
QCoro::Task<QMap<QString, qint64>> fetchGroupReadMap(QString conversationId);
void updateGroupAvatar(const QString& conversationId, const QString& avatarUrl);

}  // namespace qv
