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

// The records of the search, moments and sticker features. Like the
// messaging records, each has one process-wide slot that wireSdk replaces
// whole; current() answers the slot's record with every member present,
// members left empty taking a harmless default (no events, no-op commands,
// empty lists and maps, 0).

// Results of the local searches. Texts the row does not hold are null; ids
// are the empty text instead.
struct MessageSearchResult {
    QString id;
    QString conversationId;
    QString senderId;
    std::optional<QString> content;
    int contentType = MessageContentType::text;
    std::optional<qint64> seqId;
    qint64 createdAt = 0;
    std::optional<QString> conversationName;
    std::optional<QString> conversationAvatar;
    int conversationType = 0;
    std::optional<QString> senderName;

    static MessageSearchResult fromRow(const QVariantMap& row);
};

struct ConversationSearchResult {
    QString id;
    std::optional<QString> peerUserId;
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<QString> peerRemark;
    int type = 0;

    static ConversationSearchResult fromRow(const QVariantMap& row);
};

struct FriendSearchResult {
    QString id;
    std::optional<QString> name;
    std::optional<QString> username;
    std::optional<QString> avatar;

    static FriendSearchResult fromRow(const QVariantMap& row);
};

// A limit left out takes the search's default (60 messages, 20
// conversations, 20 friends). A keyword that is blank after trimming finds
// nothing.
struct LocalSearchHooks {
    std::function<QCoro::Task<qint64>()> countMessages;
    std::function<QCoro::Task<QList<MessageSearchResult>>(QString keyword, std::optional<int> limit)> searchMessages;
    std::function<QCoro::Task<QList<ConversationSearchResult>>(QString keyword, std::optional<int> limit)>
        searchConversations;
    std::function<QCoro::Task<QList<FriendSearchResult>>(QString keyword, std::optional<int> limit)> searchFriends;
    // Group rows {id, type, group_name, group_remark, group_avatar,
    // member_count} whose name or remark matches.
    std::function<QCoro::Task<QVariantList>(QString keyword, std::optional<int> limit)> searchGroups;

    static constexpr int defaultMessageLimit = 60;
    static constexpr int defaultGroupLimit = 20;
    static constexpr int defaultConversationLimit = 20;
    static constexpr int defaultFriendLimit = 20;

    static std::optional<LocalSearchHooks>& slot();
    static LocalSearchHooks current();
};

// Moments travel through the hooks in their map form {id, userId,
// userAvatarUrl, userDisplayName, content, visibilityType, createdAt,
// medias, likes, comments}, as the cache keeps them; the moments feature
// reads and writes them with its own records.
struct MomentCacheHooks {
    // The newest cached moments, newest first.
    std::function<QCoro::Task<QVariantList>()> loadCachedMoments;
    // With replaceAll the cache holds exactly the given moments afterwards.
    std::function<QCoro::Task<void>(QVariantList moments, bool replaceAll)> saveMoments;

    static std::optional<MomentCacheHooks>& slot();
    static MomentCacheHooks current();
};

struct StickerStoreHooks {
    // Favourite sticker rows, highest sort order first, then newest.
    std::function<QCoro::Task<QVariantList>()> loadFavoriteStickers;
    std::function<QCoro::Task<void>(QVariantMap sticker)> upsertSticker;
    std::function<QCoro::Task<void>(QString stickerId)> deleteSticker;

    static std::optional<StickerStoreHooks>& slot();
    static StickerStoreHooks current();
};

// Every local conversation as {id, type, name}, for the group invite
// service's picker.
struct ConversationBriefsHook {
    std::function<QCoro::Task<QList<ConversationBrief>>()> load;

    static std::optional<ConversationBriefsHook>& slot();
    static ConversationBriefsHook current();
};

// The push binding of the account services. Filled by the account wiring
// only once the SDK is initialised; this platform has no system push, so the
// availability checks answer false.
struct PushBindingHooks {
    std::function<bool()> isPushAvailable;
    std::function<bool()> isVoipPushAvailable;
    // {bound, count, ...} of the server's binding record.
    std::function<QCoro::Task<QVariantMap>()> getBindingStatus;
    std::function<QCoro::Task<bool>(QString bindingUid)> reportActive;
    // Store name -> link.
    std::function<QCoro::Task<QMap<QString, QString>>()> getStoreLinks;

    static std::optional<PushBindingHooks>& slot();
    static PushBindingHooks current();
};

// Empties the slots of this header (tests).
void clearFeatureHookRecordsForTests();

}  // namespace qv
