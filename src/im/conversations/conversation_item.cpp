#include "im/conversations/conversation_item.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QSet>
#include <algorithm>

#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

QVariant column(const QVariantMap& row, const char* name) {
    const QVariant v = row.value(QLatin1String(name));
    return isNullValue(v) ? QVariant() : v;
}

QVariant intColumn(const QVariantMap& row, const char* name, std::optional<qint64> fallback) {
    const QVariant v = column(row, name);
    if (!v.isValid()) {
        return fallback ? QVariant(*fallback) : QVariant();
    }
    return QVariant(toIntOr(v, fallback.value_or(0)));
}

// A stored flag is set only when the column holds 1.
bool flagColumn(const QVariantMap& row, const char* name, bool whenMissing = false) {
    const QVariant v = column(row, name);
    if (!v.isValid()) {
        return whenMissing;
    }
    return toIntOr(v, 0) == 1;
}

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

ConversationItem toConversationItem(const QVariantMap& row) {
    ConversationItem item;
    item.insert("id", column(row, "id"));
    item.insert("type", intColumn(row, "type", std::nullopt));
    item.insert("peerUserId", column(row, "peer_user_id"));
    item.insert("peerUserName", column(row, "peer_user_name"));
    item.insert("peerUserAvatar", column(row, "peer_user_avatar"));
    item.insert("lastMessageTime", intColumn(row, "last_message_time", std::nullopt));
    item.insert("lastMessageContent", column(row, "last_message_content"));
    item.insert("lastMessageContentType", intColumn(row, "last_message_content_type", 0));
    item.insert("lastMessageSenderName", column(row, "last_message_sender_name"));
    const QVariant serverMax = intColumn(row, "server_max_seq_id", std::nullopt);
    item.insert("serverMaxSeqId", serverMax);
    item.insert("server_max_seq_id", serverMax);
    item.insert("unreadCount", intColumn(row, "unread_count", 0));
    item.insert("groupName", column(row, "group_name"));
    item.insert("groupAvatar", column(row, "group_avatar"));
    item.insert("groupRemark", column(row, "group_remark"));
    item.insert("group_remark", column(row, "group_remark"));
    item.insert("mentionedSeqIds", column(row, "mentioned_seq_ids"));
    item.insert("pinned", flagColumn(row, "pinned"));
    item.insert("muted", flagColumn(row, "muted"));
    item.insert("peer_remark", column(row, "peer_remark"));
    item.insert("savedToContacts", flagColumn(row, "saved_to_contacts"));
    item.insert("saved_to_contacts", intColumn(row, "saved_to_contacts", 0));
    item.insert("ownerId", column(row, "owner_id"));
    item.insert("owner_id", column(row, "owner_id"));
    item.insert("memberCount", intColumn(row, "member_count", 0));
    item.insert("member_count", intColumn(row, "member_count", 0));
    item.insert("muteAll", flagColumn(row, "mute_all"));
    item.insert("mute_all", intColumn(row, "mute_all", 0));
    item.insert("blockLinks", flagColumn(row, "block_links"));
    item.insert("block_links", intColumn(row, "block_links", 0));
    const QVariant announcement = column(row, "announcement");
    item.insert("announcement", announcement.isValid() ? announcement : QVariant(QString()));
    item.insert("announcementRead", flagColumn(row, "announcement_read"));
    item.insert("myNickname", column(row, "my_nickname"));
    item.insert("my_nickname", column(row, "my_nickname"));
    item.insert("draft", column(row, "draft"));
    item.insert("addFriendMode", intColumn(row, "add_friend_mode", 1));
    item.insert("add_friend_mode", intColumn(row, "add_friend_mode", 1));
    item.insert("joinMode", intColumn(row, "join_mode", 0));
    item.insert("join_mode", intColumn(row, "join_mode", 0));
    item.insert("searchable", flagColumn(row, "searchable", true));
    item.insert("historyVisible", flagColumn(row, "history_visible", true));
    item.insert("history_visible", intColumn(row, "history_visible", 1));
    item.insert("adminIds", parseAdminIds(column(row, "admin_ids")));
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
    QSet<QString> seen;
    QList<ConversationItem> kept;
    kept.reserve(chats.size());
    for (const ConversationItem& item : chats) {
        const QString id = toStringOrEmpty(item.value(QStringLiteral("id")));
        if (!id.isEmpty()) {
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
        }
        kept.append(item);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ConversationItem& a, const ConversationItem& b) { return compareConversations(a, b) < 0; });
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
