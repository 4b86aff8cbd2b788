#include "im/conversations/conversation_item.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

qint64 timeOf(const ConversationItem& item) { return toIntOr(item.value(QStringLiteral("lastMessageTime")), 0); }

std::optional<QVariantList> decodeList(const QVariant& value) {
    if (isNullValue(value)) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        return value.toList();
    }
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text.isEmpty() || text == QLatin1String("[]")) {
        return QVariantList();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return std::nullopt;
    }
    return doc.array().toVariantList();
}

}  // namespace

bool isTruthy(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

bool isPinned(const ConversationItem& item) { return isTruthy(item.value(QStringLiteral("pinned"))); }

bool isGroupItem(const ConversationItem& item) { return toIntOr(item.value(QStringLiteral("type")), 0) == 1; }

namespace {

// How one key of an item is read from its column.
enum class ItemField { text, integer, flag, announcement, adminIds };

struct ItemKey {
    QString key;
    QString column;
    ItemField field;
    // integer: the value of a missing column (none: null); flag: the value
    // of a missing column (0 or 1).
    std::optional<qint64> fallback;
};

// Every key of an item built from a row, in the map's own key order, so
// that each insert lands at the end of the map without a search: with ten
// thousand rows per load, the searches and the key texts made per insert
// were most of the load's time.
const std::vector<ItemKey>& itemKeysInMapOrder() {
    static const std::vector<ItemKey> keys = [] {
        using F = ItemField;
        const std::optional<qint64> none;
        std::vector<ItemKey> k{
            {"id", "id", F::text, none},
            {"type", "type", F::integer, none},
            {"peerUserId", "peer_user_id", F::text, none},
            {"peerUserName", "peer_user_name", F::text, none},
            {"peerUserAvatar", "peer_user_avatar", F::text, none},
            {"lastMessageTime", "last_message_time", F::integer, none},
            {"lastMessageContent", "last_message_content", F::text, none},
            {"lastMessageContentType", "last_message_content_type", F::integer, 0},
            {"lastMessageSenderName", "last_message_sender_name", F::text, none},
            {"serverMaxSeqId", "server_max_seq_id", F::integer, none},
            {"server_max_seq_id", "server_max_seq_id", F::integer, none},
            {"unreadCount", "unread_count", F::integer, 0},
            {"groupName", "group_name", F::text, none},
            {"groupAvatar", "group_avatar", F::text, none},
            {"groupRemark", "group_remark", F::text, none},
            {"group_remark", "group_remark", F::text, none},
            {"mentionedSeqIds", "mentioned_seq_ids", F::text, none},
            {"pinned", "pinned", F::flag, 0},
            {"muted", "muted", F::flag, 0},
            {"peer_remark", "peer_remark", F::text, none},
            {"savedToContacts", "saved_to_contacts", F::flag, 0},
            {"saved_to_contacts", "saved_to_contacts", F::integer, 0},
            {"ownerId", "owner_id", F::text, none},
            {"owner_id", "owner_id", F::text, none},
            {"memberCount", "member_count", F::integer, 0},
            {"member_count", "member_count", F::integer, 0},
            {"muteAll", "mute_all", F::flag, 0},
            {"mute_all", "mute_all", F::integer, 0},
            {"blockLinks", "block_links", F::flag, 0},
            {"block_links", "block_links", F::integer, 0},
            {"announcement", "announcement", F::announcement, none},
            {"announcementRead", "announcement_read", F::flag, 0},
            {"myNickname", "my_nickname", F::text, none},
            {"my_nickname", "my_nickname", F::text, none},
            {"draft", "draft", F::text, none},
            {"addFriendMode", "add_friend_mode", F::integer, 1},
            {"add_friend_mode", "add_friend_mode", F::integer, 1},
            {"joinMode", "join_mode", F::integer, 0},
            {"join_mode", "join_mode", F::integer, 0},
            {"searchable", "searchable", F::flag, 1},
            {"historyVisible", "history_visible", F::flag, 1},
            {"history_visible", "history_visible", F::integer, 1},
            {"adminIds", "admin_ids", F::adminIds, none},
        };
        std::sort(k.begin(), k.end(), [](const ItemKey& a, const ItemKey& b) { return a.key < b.key; });
        return k;
    }();
    return keys;
}

// The columns an item reads, in the row map's own key order, each with the
// item keys (indexes into itemKeysInMapOrder) it fills: one walk over a row
// finds every column without a search per key.
struct ItemColumn {
    QString column;
    std::vector<size_t> keys;
};

const std::vector<ItemColumn>& itemColumnsInMapOrder() {
    static const std::vector<ItemColumn> columns = [] {
        const std::vector<ItemKey>& keys = itemKeysInMapOrder();
        std::vector<ItemColumn> c;
        for (size_t i = 0; i < keys.size(); ++i) {
            auto it = std::find_if(c.begin(), c.end(), [&](const ItemColumn& e) { return e.column == keys[i].column; });
            if (it == c.end()) {
                c.push_back({keys[i].column, {}});
                it = c.end() - 1;
            }
            it->keys.push_back(i);
        }
        std::sort(c.begin(), c.end(), [](const ItemColumn& a, const ItemColumn& b) { return a.column < b.column; });
        return c;
    }();
    return columns;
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

}  // namespace

ConversationItem toConversationItem(const QVariantMap& row) {
    const std::vector<ItemKey>& keys = itemKeysInMapOrder();
    std::array<const QVariant*, 48> found{};  // per item key: its column's value, null when absent
    Q_ASSERT(keys.size() <= found.size());
    auto r = row.cbegin();
    for (const ItemColumn& c : itemColumnsInMapOrder()) {
        int order = -1;
        while (r != row.cend() && (order = r.key().compare(c.column)) < 0) ++r;
        if (r == row.cend()) break;
        if (order == 0) {
            for (size_t k : c.keys) found[k] = &r.value();
        }
    }
    ConversationItem item;
    for (size_t i = 0; i < keys.size(); ++i) {
        item.insert(item.cend(), keys[i].key, itemValue(keys[i], found[i]));
    }
    return item;
}

int compareConversations(const ConversationItem& a, const ConversationItem& b) {
    const bool pa = isPinned(a);
    const bool pb = isPinned(b);
    if (pa != pb) {
        return pa ? -1 : 1;
    }
    const qint64 ta = timeOf(a);
    const qint64 tb = timeOf(b);
    if (ta != tb) {
        return ta > tb ? -1 : 1;
    }
    return 0;
}

void sortConversations(QList<ConversationItem>& chats) {
    // The order's keys are read once per item, not once per comparison.
    struct Key {
        bool pinned;
        qint64 time;
        qsizetype at;
    };
    std::vector<Key> keys;
    keys.reserve(chats.size());
    QSet<QString> seen;
    seen.reserve(chats.size());
    for (qsizetype i = 0; i < chats.size(); ++i) {
        const ConversationItem& item = chats[i];
        const QString id = toStringOrEmpty(item.value(QStringLiteral("id")));
        if (!id.isEmpty()) {
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
        }
        keys.push_back({isPinned(item), timeOf(item), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.pinned != b.pinned) return a.pinned;
        return a.time > b.time;
    });
    QList<ConversationItem> kept;
    kept.reserve(static_cast<qsizetype>(keys.size()));
    for (const Key& k : keys) kept.append(std::move(chats[k.at]));
    chats = std::move(kept);
}

int repositionConversation(QList<ConversationItem>& chats, int index) {
    if (index < 0 || index >= chats.size()) {
        return -1;
    }
    ConversationItem moved = chats.takeAt(index);
    const bool pinned = isPinned(moved);
    const qint64 time = timeOf(moved);
    int at = static_cast<int>(chats.size());
    for (int j = 0; j < chats.size(); ++j) {
        const bool otherPinned = isPinned(chats[j]);
        if ((pinned && !otherPinned) || (pinned == otherPinned && time >= timeOf(chats[j]))) {
            at = j;
            break;
        }
    }
    chats.insert(at, std::move(moved));
    return at;
}

QString conversationDisplayName(const ConversationItem& item) {
    auto nonEmpty = [&](const char* key) { return toStringOrEmpty(item.value(QLatin1String(key))); };
    if (isGroupItem(item)) {
        if (const QString r = nonEmpty("groupRemark"); !r.isEmpty()) return r;
        if (const QString n = nonEmpty("groupName"); !n.isEmpty()) return n;
        return QStringLiteral("群聊");
    }
    if (const QString r = nonEmpty("peer_remark"); !r.isEmpty()) return r;
    if (const QString n = nonEmpty("peerUserName"); !n.isEmpty()) return n;
    return QStringLiteral("该会话");
}

QVariantList mentionListOf(const QVariant& value) { return decodeList(value).value_or(QVariantList()); }

bool hasMentions(const ConversationItem& item) {
    const auto list = decodeList(item.value(QStringLiteral("mentionedSeqIds")));
    return list && !list->isEmpty();
}

std::optional<qint64> firstMentionedSeqId(const ConversationItem& item) {
    const auto list = decodeList(item.value(QStringLiteral("mentionedSeqIds")));
    if (!list || list->isEmpty()) {
        return std::nullopt;
    }
    QList<qint64> seqs;
    for (const QVariant& v : *list) {
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            if (ok) seqs.append(n);
        } else if (v.typeId() != QMetaType::Bool && v.canConvert<double>() && !isNullValue(v)) {
            seqs.append(static_cast<qint64>(v.toDouble()));
        }
    }
    if (seqs.isEmpty()) {
        return std::nullopt;
    }
    return *std::min_element(seqs.begin(), seqs.end());
}

QStringList parseAdminIds(const QVariant& adminIds) {
    if (isNullValue(adminIds)) {
        return {};
    }
    if (adminIds.typeId() == QMetaType::QStringList) {
        return adminIds.toStringList();
    }
    QVariantList list;
    if (adminIds.typeId() == QMetaType::QVariantList) {
        list = adminIds.toList();
    } else {
        const QString text = adminIds.toString();
        if (text.isEmpty()) {
            return {};
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray()) {
            return {};
        }
        list = doc.array().toVariantList();
    }
    QStringList out;
    for (const QVariant& v : list) {
        if (v.typeId() != QMetaType::QString) {
            return {};
        }
        out.append(v.toString());
    }
    return out;
}

QString conversationIdOf(const QVariantMap& map, const QString& fallback) {
    for (const char* key : {"conversationId", "convId", "conversation_id"}) {
        const QString v = toStringOrEmpty(map.value(QLatin1String(key)));
        if (!v.isEmpty()) {
            return v;
        }
    }
    return fallback;
}

int indexOfConversation(const QList<ConversationItem>& chats, const QString& id, bool alsoConversationId) {
    if (id.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < chats.size(); ++i) {
        if (toStringOrEmpty(chats[i].value(QStringLiteral("id"))) == id ||
            (alsoConversationId && toStringOrEmpty(chats[i].value(QStringLiteral("conversationId"))) == id)) {
            return i;
        }
    }
    return -1;
}

}  // namespace qv
