#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/message_content_type.h"
#include "data/db/conversation_dao.h"
#include "im/api/hook_records.h"

namespace qv {

// The records of the group, search, moments and sticker features. Like the
// messaging records, each has one process-wide slot that wireSdk replaces
// whole; current() answers the slot's record with every member present,
// members left empty taking a harmless default (no events, no-op commands,
// empty lists and maps, 0).

// The group side of the real-time connection: three event streams, then one
// command per outbound group command, in the order the group feature
// addresses them.
struct GroupHooks {
    StreamSubscribe<QVariantMap> groupEvents;
    StreamSubscribe<QVariantMap> groupReadEvents;
    StreamSubscribe<QVariantMap> groupSettingsEvents;

    std::function<void(QString name, QStringList memberIds, std::optional<QString> avatarUrl, int joinMode,
                       int maxMembers)>
        createGroup;
    std::function<void(QString keyword)> searchGroups;
    std::function<void(QString conversationId, QString message)> applyJoin;
    std::function<void(QString conversationId)> getGroupMembers;
    std::function<void(QString conversationId)> getJoinRequests;
    std::function<void(QString conversationId, std::optional<QString> name, std::optional<QString> avatarUrl)>
        updateGroup;
    std::function<void(QString conversationId, std::optional<QString> nickname)> updateMyNickname;
    std::function<void(QString conversationId, std::optional<QString> remark)> updateRemark;
    std::function<void(QString conversationId, QString content)> setAnnouncement;
    std::function<void(QString conversationId, QString announcementId)> deleteAnnouncement;
    std::function<void(QString conversationId, bool save)> saveToContacts;
    std::function<void(QString conversationId, bool visible)> setHistoryVisible;
    std::function<void(QString conversationId, bool mute)> setMuteAll;
    std::function<void(QString conversationId, bool block)> setBlockLinks;
    std::function<void(QString conversationId, int mode)> setJoinMode;
    std::function<void(QString conversationId, int mode)> setAddFriendMode;
    // A position no command travels through; never bound, always a no-op.
    std::function<void()> unused;
    std::function<void(QString conversationId, QStringList memberIds)> invite;
    std::function<void(QString conversationId, QString newOwnerId)> transferOwner;
    std::function<void(QString conversationId, QString targetId, bool isAdmin)> setAdmin;
    std::function<void(QString conversationId, QString targetId, bool mute)> muteMember;
    std::function<void(QString conversationId, QString targetId)> kick;
    std::function<void(QString conversationId, QStringList userIds)> kickInactive;
    std::function<void(QString requestId)> approveJoin;
    std::function<void(QString requestId)> rejectJoin;
    std::function<void(QString conversationId)> quit;
    std::function<void(QString conversationId)> disband;

    static constexpr int defaultMaxMembers = 5000;

    static std::optional<GroupHooks>& slot();
    static GroupHooks current();
};

struct GroupStoreHooks {
    std::function<QCoro::Task<QVariantList>()> getSavedGroups;
    // Owner and admins first.
    std::function<QCoro::Task<QVariantList>(QString conversationId)> getGroupMembers;
    std::function<QCoro::Task<void>(QString conversationId, QVariantList members)> saveGroupMembers;
    // User id -> read seq.
    std::function<QCoro::Task<QMap<QString, qint64>>(QString conversationId)> getGroupReadMap;

    static std::optional<GroupStoreHooks>& slot();
    static GroupStoreHooks current();
};

// Every local conversation as {id, type, name}, for the group invite
// service's picker.
struct ConversationBriefsHook {
    std::function<QCoro::Task<QList<ConversationBrief>>()> load;

    static std::optional<ConversationBriefsHook>& slot();
    static ConversationBriefsHook current();
};

// Empties the slots of this header (tests).
void clearFeatureHookRecordsForTests();

}  // namespace qv
