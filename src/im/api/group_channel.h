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

namespace qv {

// The group side of the real-time connection: three event streams in, one
// command per outbound group command out. Commands are one-way: they
// return nothing, their outcome arrives later on the group event stream.
class GroupChannel {
public:
    static constexpr int defaultMaxMembers = 5000;

    using Listener = std::function<void(QVariantMap)>;

    virtual ~GroupChannel() = default;

    // Each listens for the life of ctx; the answer is invalid when nothing
    // will arrive.
    virtual QMetaObject::Connection onGroupEvent(QObject* ctx, Listener listener) = 0;
    virtual QMetaObject::Connection onGroupRead(QObject* ctx, Listener listener) = 0;
    virtual QMetaObject::Connection onGroupSettings(QObject* ctx, Listener listener) = 0;

    virtual void createGroup(QString name, QStringList memberIds, std::optional<QString> avatarUrl, int joinMode,
                             int maxMembers) = 0;
    virtual void searchGroups(QString keyword) = 0;
    virtual void applyJoin(QString conversationId, QString message) = 0;
    virtual void requestMembers(QString conversationId) = 0;
    virtual void requestJoinRequests(QString conversationId) = 0;
    virtual void updateGroup(QString conversationId, std::optional<QString> name, std::optional<QString> avatarUrl) = 0;
    // nullopt clears (sent as JSON null).
    virtual void updateMyNickname(QString conversationId, std::optional<QString> nickname) = 0;
    virtual void updateRemark(QString conversationId, std::optional<QString> remark) = 0;
    virtual void setAnnouncement(QString conversationId, QString content) = 0;
    virtual void deleteAnnouncement(QString conversationId, QString announcementId) = 0;
    virtual void setSavedToContacts(QString conversationId, bool save) = 0;
    virtual void setHistoryVisible(QString conversationId, bool visible) = 0;
    virtual void setMuteAll(QString conversationId, bool mute) = 0;
    virtual void setBlockLinks(QString conversationId, bool block) = 0;
    virtual void setJoinMode(QString conversationId, int mode) = 0;
    virtual void setAddFriendMode(QString conversationId, int mode) = 0;
    virtual void inviteMembers(QString conversationId, QStringList memberIds) = 0;
    virtual void transferOwner(QString conversationId, QString newOwnerId) = 0;
    virtual void setAdmin(QString conversationId, QString targetId, bool isAdmin) = 0;
    virtual void muteMember(QString conversationId, QString targetId, bool mute) = 0;
    virtual void kickMember(QString conversationId, QString targetId) = 0;
    virtual void kickInactive(QString conversationId, QStringList userIds) = 0;
    virtual void approveJoin(QString requestId) = 0;
    virtual void rejectJoin(QString requestId) = 0;
    virtual void quitGroup(QString conversationId) = 0;
    virtual void disbandGroup(QString conversationId) = 0;
};

// The groups of the local store.
class GroupStore {
public:
    virtual ~GroupStore() = default;
    // Saved groups (type 1, saved to contacts), by name.
    virtual QCoro::Task<QVariantList> loadSavedGroups() = 0;
    // GroupMemberRow maps (snake_case), owner and admins first.
    virtual QCoro::Task<QVariantList> loadLocalMembers(QString conversationId) = 0;
    // Replaces the group's rows in one transaction; an empty list keeps them.
    virtual QCoro::Task<void> saveLocalMembers(QString conversationId, QVariantList members) = 0;
    // A fresh map (user id -> read seq) the caller may change freely.
    virtual QCoro::Task<QMap<QString, qint64>> loadReadMap(QString conversationId) = 0;
};

// The channel of a page or a chat made where no connection is wired (a
// view shown before sign-in, a test of the page alone): no event arrives,
// every command goes nowhere.
class NoGroupChannel final : public GroupChannel {
public:
    QMetaObject::Connection onGroupEvent(QObject*, Listener) override { return {}; }
    QMetaObject::Connection onGroupRead(QObject*, Listener) override { return {}; }
    QMetaObject::Connection onGroupSettings(QObject*, Listener) override { return {}; }
    void createGroup(QString, QStringList, std::optional<QString>, int, int) override {}
    void searchGroups(QString) override {}
    void applyJoin(QString, QString) override {}
    void requestMembers(QString) override {}
    void requestJoinRequests(QString) override {}
    void updateGroup(QString, std::optional<QString>, std::optional<QString>) override {}
    void updateMyNickname(QString, std::optional<QString>) override {}
    void updateRemark(QString, std::optional<QString>) override {}
    void setAnnouncement(QString, QString) override {}
    void deleteAnnouncement(QString, QString) override {}
    void setSavedToContacts(QString, bool) override {}
    void setHistoryVisible(QString, bool) override {}
    void setMuteAll(QString, bool) override {}
    void setBlockLinks(QString, bool) override {}
    void setJoinMode(QString, int) override {}
    void setAddFriendMode(QString, int) override {}
    void inviteMembers(QString, QStringList) override {}
    void transferOwner(QString, QString) override {}
    void setAdmin(QString, QString, bool) override {}
    void muteMember(QString, QString, bool) override {}
    void kickMember(QString, QString) override {}
    void kickInactive(QString, QStringList) override {}
    void approveJoin(QString) override {}
    void rejectJoin(QString) override {}
    void quitGroup(QString) override {}
    void disbandGroup(QString) override {}
};

// The store of a page or a chat made where no account's store is open
// (before sign-in, a test of the page alone): nothing stored, nothing kept.
class NoGroupStore final : public GroupStore {
public:
    QCoro::Task<QVariantList> loadSavedGroups() override { co_return QVariantList(); }
    QCoro::Task<QVariantList> loadLocalMembers(QString) override { co_return QVariantList(); }
    QCoro::Task<void> saveLocalMembers(QString, QVariantList) override { co_return; }
    QCoro::Task<QMap<QString, qint64>> loadReadMap(QString) override { co_return QMap<QString, qint64>(); }
};

}  // namespace qv
