// The map of a conversation that the pages opening it hold: every key of
// a conversations row under each spelling those pages read.

#include <QHash>
#include <array>
#include <optional>

#include "core/base/message_content_type.h"
#include "core/sdk/payload_readers.h"
#include "im/conversations/conversation.h"

namespace qv {

namespace {

// How one key of the map is read from its column.
enum class ItemField { text, integer, flag, announcement, adminIds };

struct ItemKey {
    QString key;
    QString column;
    ItemField field;
    // integer: the value of a missing column (none: null); flag: the value
    // of a missing column (0 or 1).
    std::optional<qint64> fallback;
};

constexpr int kItemKeyCount = 43;

// Every key of the map and how a row fills it, in the mapping's
// order.
const std::array<ItemKey, kItemKeyCount>& itemKeys() {
    using F = ItemField;
    static const std::optional<qint64> none;
    static const std::array<ItemKey, kItemKeyCount> keys{{
        {QStringLiteral("id"), QStringLiteral("id"), F::text, none},
        {QStringLiteral("type"), QStringLiteral("type"), F::integer, none},
        {QStringLiteral("peerUserId"), QStringLiteral("peer_user_id"), F::text, none},
        {QStringLiteral("peerUserName"), QStringLiteral("peer_user_name"), F::text, none},
        {QStringLiteral("peerUserAvatar"), QStringLiteral("peer_user_avatar"), F::text, none},
        {QStringLiteral("lastMessageTime"), QStringLiteral("last_message_time"), F::integer, none},
        {QStringLiteral("lastMessageContent"), QStringLiteral("last_message_content"), F::text, none},
        {QStringLiteral("lastMessageContentType"), QStringLiteral("last_message_content_type"), F::integer,
         MessageContentType::text},
        {QStringLiteral("lastMessageSenderName"), QStringLiteral("last_message_sender_name"), F::text, none},
        {QStringLiteral("serverMaxSeqId"), QStringLiteral("server_max_seq_id"), F::integer, none},
        {QStringLiteral("server_max_seq_id"), QStringLiteral("server_max_seq_id"), F::integer, none},
        {QStringLiteral("unreadCount"), QStringLiteral("unread_count"), F::integer, 0},
        {QStringLiteral("groupName"), QStringLiteral("group_name"), F::text, none},
        {QStringLiteral("groupAvatar"), QStringLiteral("group_avatar"), F::text, none},
        {QStringLiteral("groupRemark"), QStringLiteral("group_remark"), F::text, none},
        {QStringLiteral("group_remark"), QStringLiteral("group_remark"), F::text, none},
        {QStringLiteral("mentionedSeqIds"), QStringLiteral("mentioned_seq_ids"), F::text, none},
        {QStringLiteral("pinned"), QStringLiteral("pinned"), F::flag, 0},
        {QStringLiteral("muted"), QStringLiteral("muted"), F::flag, 0},
        {QStringLiteral("peer_remark"), QStringLiteral("peer_remark"), F::text, none},
        {QStringLiteral("savedToContacts"), QStringLiteral("saved_to_contacts"), F::flag, 0},
        {QStringLiteral("saved_to_contacts"), QStringLiteral("saved_to_contacts"), F::integer, 0},
        {QStringLiteral("ownerId"), QStringLiteral("owner_id"), F::text, none},
        {QStringLiteral("owner_id"), QStringLiteral("owner_id"), F::text, none},
        {QStringLiteral("memberCount"), QStringLiteral("member_count"), F::integer, 0},
        {QStringLiteral("member_count"), QStringLiteral("member_count"), F::integer, 0},
        {QStringLiteral("muteAll"), QStringLiteral("mute_all"), F::flag, 0},
        {QStringLiteral("mute_all"), QStringLiteral("mute_all"), F::integer, 0},
        {QStringLiteral("blockLinks"), QStringLiteral("block_links"), F::flag, 0},
        {QStringLiteral("block_links"), QStringLiteral("block_links"), F::integer, 0},
        {QStringLiteral("announcement"), QStringLiteral("announcement"), F::announcement, none},
        {QStringLiteral("announcementRead"), QStringLiteral("announcement_read"), F::flag, 0},
        {QStringLiteral("myNickname"), QStringLiteral("my_nickname"), F::text, none},
        {QStringLiteral("my_nickname"), QStringLiteral("my_nickname"), F::text, none},
        {QStringLiteral("draft"), QStringLiteral("draft"), F::text, none},
        {QStringLiteral("addFriendMode"), QStringLiteral("add_friend_mode"), F::integer, 1},
        {QStringLiteral("add_friend_mode"), QStringLiteral("add_friend_mode"), F::integer, 1},
        {QStringLiteral("joinMode"), QStringLiteral("join_mode"), F::integer, 0},
        {QStringLiteral("join_mode"), QStringLiteral("join_mode"), F::integer, 0},
        {QStringLiteral("searchable"), QStringLiteral("searchable"), F::flag, 1},
        {QStringLiteral("historyVisible"), QStringLiteral("history_visible"), F::flag, 1},
        {QStringLiteral("history_visible"), QStringLiteral("history_visible"), F::integer, 1},
        {QStringLiteral("adminIds"), QStringLiteral("admin_ids"), F::adminIds, none},
    }};
    return keys;
}

// The item's value of one key from its column's value (null when the row
// has no such column).
QVariant itemValue(const ItemKey& k, const QVariant* columnValue) {
    const bool missing = !columnValue || isNullValue(*columnValue);
    switch (k.field) {
        case ItemField::text:
            return missing ? QVariant() : *columnValue;
        case ItemField::integer:
            if (missing) return k.fallback ? QVariant(*k.fallback) : QVariant();
            return QVariant(toIntOr(*columnValue, k.fallback.value_or(0)));
        case ItemField::flag:
            // A stored flag is set only when the column holds 1.
            return missing ? *k.fallback == 1 : toIntOr(*columnValue, 0) == 1;
        case ItemField::announcement:
            return missing ? QVariant(QString()) : *columnValue;
        case ItemField::adminIds:
            return parseAdminIds(missing ? QVariant() : *columnValue);
    }
    return {};
}

QString itemCamelCase(const QString& column) {
    QString out;
    out.reserve(column.size());
    bool upper = false;
    for (const QChar ch : column) {
        if (ch == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        out.append(upper ? ch.toUpper() : ch);
        upper = false;
    }
    return out;
}

// The item's value of one key from a value another map holds for its
// column (a payload's or an opener's spelling): a flag is set by true or 1.
QVariant itemValueOfHanded(const ItemKey& k, const QVariant& value) {
    if (isNullValue(value)) return itemValue(k, nullptr);
    switch (k.field) {
        case ItemField::integer:
            if (value.typeId() == QMetaType::Bool) return QVariant(qint64(value.toBool() ? 1 : 0));
            return itemValue(k, &value);
        case ItemField::flag:
            return isTruthy(value);
        default:
            return itemValue(k, &value);
    }
}

}  // namespace

QVariantMap conversationMapOfRow(const QVariantMap& row) {
    QVariantMap out;
    for (const ItemKey& k : itemKeys()) {
        const auto it = row.constFind(k.column);
        out.insert(k.key, itemValue(k, it == row.cend() ? nullptr : &it.value()));
    }
    return out;
}

QVariantMap missingItemKeys(const QVariantMap& handed, const QVariantMap& row) {
    const auto& keys = itemKeys();
    // Per column, the value the opener handed under its first spelling.
    QHash<QString, QVariant> handedValue;
    for (const ItemKey& k : keys) {
        if (handedValue.contains(k.column)) continue;
        for (const QString& name : {k.key, k.column, itemCamelCase(k.column)}) {
            if (const auto it = handed.constFind(name); it != handed.cend()) {
                handedValue.insert(k.column, it.value());
                break;
            }
        }
    }
    // The stored read mark is of the stored announcement: beside another
    // announcement it says nothing.
    const QString announcementColumn = QStringLiteral("announcement");
    const bool otherAnnouncement =
        handedValue.contains(announcementColumn) &&
        toStringOrEmpty(handedValue.value(announcementColumn)) != toStringOrEmpty(row.value(announcementColumn));
    QVariantMap out;
    for (const ItemKey& k : keys) {
        if (handed.contains(k.key)) continue;
        if (otherAnnouncement && k.column == QLatin1String("announcement_read")) continue;
        if (const auto it = handedValue.constFind(k.column); it != handedValue.cend()) {
            out.insert(k.key, itemValueOfHanded(k, it.value()));
        } else {
            const auto at = row.constFind(k.column);
            out.insert(k.key, itemValue(k, at == row.cend() ? nullptr : &at.value()));
        }
    }
    return out;
}

}  // namespace qv
