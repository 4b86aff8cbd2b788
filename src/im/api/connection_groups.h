/*
 * Declares the connection-backed channel for group events and commands, and the store-backed
 * reader and writer of group data. The two are independent: neither refers to the other, so a
 * caller that needs both live changes and stored rows has to hold both. Each keeps one plain
 * pointer to an object owned elsewhere.
 */
#pragma once

#include "im/api/group_channel.h"

namespace qv {

// Declared only, which is enough for the pointers below and keeps the database and socket headers
// out of the files that include this one.
class ImDatabase;
class WsClient;

// The group channel over a signed-in account's connection.
class ConnectionGroupChannel final : public GroupChannel {
public:
    // The client must not be null: every command dereferences it without a test.
    explicit ConnectionGroupChannel(WsClient* ws) : ws_(ws) {}

    // The three subscriptions last until ctx or the client is destroyed, or until the caller
    // disconnects the returned connection.
    QMetaObject::Connection onGroupEvent(QObject* ctx, Listener listener) override;
    QMetaObject::Connection onGroupRead(QObject* ctx, Listener listener) override;
    QMetaObject::Connection onGroupSettings(QObject* ctx, Listener listener) override;

    void createGroup(QString name, QStringList memberIds, std::optional<QString> avatarUrl, int joinMode,
                     int maxMembers) override;
    void searchGroups(QString keyword) override;
    void applyJoin(QString conversationId, QString message) override;
    void requestMembers(QString conversationId) override;
    void requestJoinRequests(QString conversationId) override;
    // An absent optional reaches the client as absent, so name and avatar can be given separately.
    void updateGroup(QString conversationId, std::optional<QString> name, std::optional<QString> avatarUrl) override;
    void updateMyNickname(QString conversationId, std::optional<QString> nickname) override;
    void updateRemark(QString conversationId, std::optional<QString> remark) override;
    void setAnnouncement(QString conversationId, QString content) override;
    void deleteAnnouncement(QString conversationId, QString announcementId) override;
    void setSavedToContacts(QString conversationId, bool save) override;
    void setHistoryVisible(QString conversationId, bool visible) override;
    void setMuteAll(QString conversationId, bool mute) override;
    void setBlockLinks(QString conversationId, bool block) override;
    void setJoinMode(QString conversationId, int mode) override;
    void setAddFriendMode(QString conversationId, int mode) override;
    void inviteMembers(QString conversationId, QStringList memberIds) override;
    void transferOwner(QString conversationId, QString newOwnerId) override;
    void setAdmin(QString conversationId, QString targetId, bool isAdmin) override;
    void muteMember(QString conversationId, QString targetId, bool mute) override;
    void kickMember(QString conversationId, QString targetId) override;
    void kickInactive(QString conversationId, QStringList userIds) override;
    void approveJoin(QString requestId) override;
    void rejectJoin(QString requestId) override;
    void quitGroup(QString conversationId) override;
    void disbandGroup(QString conversationId) override;

private:
    // Not owned. It must outlive this object, or at least the last call made on it.
    WsClient* ws_;
};

// The groups of an account's store.
class StoredGroups final : public GroupStore {
public:
    // The store must not be null, for each method goes straight to it.
    explicit StoredGroups(ImDatabase* db) : db_(db) {}

    QCoro::Task<QVariantList> loadSavedGroups() override;
    QCoro::Task<QVariantList> loadLocalMembers(QString conversationId) override;
    QCoro::Task<void> saveLocalMembers(QString conversationId, QVariantList members) override;
    QCoro::Task<QMap<QString, qint64>> loadReadMap(QString conversationId) override;

private:
    // Not owned; the tasks handed out come from its access objects, so it has to stay alive until
    // they are finished, not just until they are returned.
    ImDatabase* db_;
};

}  // namespace qv
