#include "im/conversations/conversation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

#include "core/sdk/payload_readers.h"
#include "data/db/sqlite_connection.h"

namespace qv {

namespace {

// The columns a conversation is read from; those up to Draft are the
// list's, the others only a whole read has.
enum Column : int {
    Id,
    Type,
    PeerUserId,
    PeerUserName,
    PeerUserAvatar,
    LastMessageTime,
    LastMessageContent,
    LastMessageContentType,
    LastMessageSenderName,
    ServerMaxSeqId,
    UnreadCount,
    GroupName,
    GroupAvatar,
    GroupRemark,
    MentionedSeqIds,
    Pinned,
    Muted,
    PeerRemark,
    Announcement,
    AnnouncementRead,
    Draft,
    ListColumnCount,
    SavedToContacts = ListColumnCount,
    OwnerId,
    MemberCount,
    MuteAll,
    BlockLinks,
    MyNickname,
    AddFriendMode,
    JoinMode,
    Searchable,
    HistoryVisible,
    AdminIds,
    ColumnCount
};

const std::array<QString, ColumnCount>& columnNames() {
    static const std::array<QString, ColumnCount> names{
        QStringLiteral("id"),
        QStringLiteral("type"),
        QStringLiteral("peer_user_id"),
        QStringLiteral("peer_user_name"),
        QStringLiteral("peer_user_avatar"),
        QStringLiteral("last_message_time"),
        QStringLiteral("last_message_content"),
        QStringLiteral("last_message_content_type"),
        QStringLiteral("last_message_sender_name"),
        QStringLiteral("server_max_seq_id"),
        QStringLiteral("unread_count"),
        QStringLiteral("group_name"),
        QStringLiteral("group_avatar"),
        QStringLiteral("group_remark"),
        QStringLiteral("mentioned_seq_ids"),
        QStringLiteral("pinned"),
        QStringLiteral("muted"),
        QStringLiteral("peer_remark"),
        QStringLiteral("announcement"),
        QStringLiteral("announcement_read"),
        QStringLiteral("draft"),
        QStringLiteral("saved_to_contacts"),
        QStringLiteral("owner_id"),
        QStringLiteral("member_count"),
        QStringLiteral("mute_all"),
        QStringLiteral("block_links"),
        QStringLiteral("my_nickname"),
        QStringLiteral("add_friend_mode"),
        QStringLiteral("join_mode"),
        QStringLiteral("searchable"),
        QStringLiteral("history_visible"),
        QStringLiteral("admin_ids"),
    };
    return names;
}

// A row map seen through the questions the reader asks of a column.
class MapRow {
public:
    explicit MapRow(const QVariantMap& row) : row_(row) {}
    QVariant value(Column c) const { return row_.value(columnNames()[c]); }
    bool isNull(Column c) const {
        const auto it = row_.constFind(columnNames()[c]);
        return it == row_.cend() || isNullValue(*it);
    }
    qint64 integer(Column c, qint64 fallback) const { return toIntOr(value(c), fallback); }
    QString text(Column c) const { return toStringOrEmpty(value(c)); }

private:
    const QVariantMap& row_;
};

// A statement's current row of the list's columns, in their order. Ten
// thousand rows are read at every load of the list: integers and texts are
// taken from the engine's values as they are, only another kind than the
// column's goes through a QVariant.
class StatementRow {
public:
    explicit StatementRow(const db::SqliteStatement& row) : row_(row), columns_(row.columnCount()) {}
    QVariant value(Column c) const { return c < columns_ ? row_.column(c) : QVariant(); }
    bool isNull(Column c) const { return c >= columns_ || row_.cell(c).kind() == Kind::Null; }
    qint64 integer(Column c, qint64 fallback) const {
        const db::SqliteStatement::Cell cell = row_.cell(c);
        return cell.kind() == Kind::Integer ? cell.toInt64() : toIntOr(row_.column(c), fallback);
    }
    QString text(Column c) const {
        const db::SqliteStatement::Cell cell = row_.cell(c);
        return cell.kind() == Kind::Text ? cell.toText() : toStringOrEmpty(row_.column(c));
    }

private:
    using Kind = db::SqliteStatement::ColumnKind;
    const db::SqliteStatement& row_;
    int columns_;
};

// The one reader of a stored row, whichever form the row comes in.
template <typename Row>
class RowReader {
public:
    explicit RowReader(const Row& row) : row_(row) {}

    QString text(Column c) const { return row_.isNull(c) ? QString() : row_.text(c); }
    std::optional<QString> optionalText(Column c) const {
        return row_.isNull(c) ? std::nullopt : std::optional(row_.text(c));
    }
    qint64 integer(Column c, qint64 fallback) const { return row_.isNull(c) ? fallback : row_.integer(c, fallback); }
    std::optional<qint64> optionalInteger(Column c) const {
        return row_.isNull(c) ? std::nullopt : std::optional(row_.integer(c, 0));
    }
    // A stored flag is set only when the column holds 1.
    bool flag(Column c, bool fallback) const { return row_.isNull(c) ? fallback : row_.integer(c, 0) == 1; }

    Conversation read(RowDepth depth) const {
        Conversation c;
        c.id = text(Id);
        c.type = integer(Type, Conversation::kDirect);
        c.peerUserId = text(PeerUserId);
        c.peerUserName = text(PeerUserName);
        c.peerUserAvatar = text(PeerUserAvatar);
        c.lastMessageTime = optionalInteger(LastMessageTime);
        c.lastMessageContent = optionalText(LastMessageContent);
        c.lastMessageContentType = static_cast<int>(integer(LastMessageContentType, MessageContentType::text));
        c.lastMessageSenderName = text(LastMessageSenderName);
        c.serverMaxSeqId = optionalInteger(ServerMaxSeqId);
        c.unreadCount = integer(UnreadCount, 0);
        c.groupName = text(GroupName);
        c.groupAvatar = text(GroupAvatar);
        c.groupRemark = text(GroupRemark);
        if (!row_.isNull(MentionedSeqIds)) c.mentionedSeqIds = decodeMentionList(row_.value(MentionedSeqIds));
        c.pinned = flag(Pinned, false);
        c.muted = flag(Muted, false);
        c.peerRemark = text(PeerRemark);
        c.announcement = text(Announcement);
        c.announcementRead = flag(AnnouncementRead, false);
        c.draft = text(Draft);
        if (depth == RowDepth::Whole) readSettings(c);
        return c;
    }

private:
    void readSettings(Conversation& c) const {
        c.savedToContacts = flag(SavedToContacts, false);
        c.ownerId = text(OwnerId);
        c.memberCount = integer(MemberCount, 0);
        c.muteAll = flag(MuteAll, false);
        c.blockLinks = flag(BlockLinks, false);
        c.myNickname = text(MyNickname);
        c.addFriendMode = integer(AddFriendMode, 1);
        c.joinMode = integer(JoinMode, 0);
        c.searchable = flag(Searchable, true);
        c.historyVisible = flag(HistoryVisible, true);
        c.adminIds = parseAdminIds(row_.isNull(AdminIds) ? QVariant() : row_.value(AdminIds));
    }

    const Row& row_;
};

QString compactListJson(const QVariantList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
}

}  // namespace

Conversation readConversationRow(const QVariantMap& row, RowDepth depth) {
    const MapRow mapRow(row);
    return RowReader<MapRow>(mapRow).read(depth);
}

const QStringList& conversationListColumns() {
    static const QStringList columns = [] {
        QStringList out;
        for (int c = 0; c < ListColumnCount; ++c) out.append(columnNames()[c]);
        return out;
    }();
    return columns;
}

Conversation readConversationListRow(const db::SqliteStatement& row) {
    const StatementRow statementRow(row);
    return RowReader<StatementRow>(statementRow).read(RowDepth::List);
}

Conversation conversationFromWire(const QVariantMap& p, const QString& cid, qint64 nowMs) {
    auto val = [&](const char* k) { return p.value(QLatin1String(k)); };
    auto text = [&](const char* k) { return toStringOrEmpty(val(k)); };
    auto strictTrue = [&](const char* k) { return val(k).typeId() == QMetaType::Bool && val(k).toBool(); };
    Conversation c;
    c.id = text("id");
    if (c.id.isEmpty()) c.id = cid;
    qint64 time = toIntOr(val("lastMessageTime"), 0);
    if (time == 0) {
        if (!isNullValue(val("createdAt")))
            time = toIntOr(val("createdAt"), 0);
        else if (!isNullValue(val("created_at")))
            time = toIntOr(val("created_at"), 0);
        else
            time = nowMs;
    }
    c.type = toIntOr(val("type"), 0);
    if (!isNullValue(val("peerUserId"))) c.peerUserId = text("peerUserId");
    c.peerUserName = text("peerUserName");
    c.peerUserAvatar = text("peerUserAvatar");
    c.lastMessageTime = time;
    c.lastMessageContent = text("lastMessageContent");
    c.lastMessageSenderName = text("lastMessageSenderName");
    c.lastMessageContentType = static_cast<int>(toIntOr(val("lastMessageContentType"), MessageContentType::text));
    c.unreadCount = toIntOr(val("unreadCount"), 0);
    c.groupName = text("groupName");
    c.groupAvatar = text("groupAvatar");
    c.groupRemark = text("groupRemark");
    c.pinned = isTruthy(val("pinned"));
    c.muted = isTruthy(val("muted"));
    c.peerRemark = toStringOrEmpty(p.contains(QStringLiteral("peerRemark")) ? val("peerRemark") : val("peer_remark"));
    c.savedToContacts = strictTrue("savedToContacts");
    if (!isNullValue(val("ownerId"))) c.ownerId = text("ownerId");
    c.memberCount = toIntOr(val("memberCount"), 0);
    c.muteAll = strictTrue("muteAll");
    c.blockLinks = strictTrue("blockLinks");
    c.announcement = text("announcement");
    c.announcementRead = true;
    if (!isNullValue(val("myNickname"))) c.myNickname = text("myNickname");
    return c;
}

QVariantMap Conversation::toMap() const {
    QVariantMap out;
    auto text = [&out](const char* key, const QString& value) {
        if (!value.isNull()) out.insert(QLatin1String(key), value);
    };
    auto both = [&out](const char* key, const char* column, const auto& value) {
        if (!value) return;
        out.insert(QLatin1String(key), *value);
        out.insert(QLatin1String(column), *value);
    };
    // The columns' spelling of a flag holds 0 or 1.
    auto flag = [&out](const char* key, const char* column, const std::optional<bool>& value) {
        if (!value) return;
        out.insert(QLatin1String(key), *value);
        if (column) out.insert(QLatin1String(column), qint64(*value ? 1 : 0));
    };
    out.insert(QStringLiteral("id"), id);
    out.insert(QStringLiteral("type"), type);
    text("peerUserId", peerUserId);
    text("peerUserName", peerUserName);
    text("peerUserAvatar", peerUserAvatar);
    text("peer_remark", peerRemark);
    text("groupName", groupName);
    text("groupAvatar", groupAvatar);
    if (!groupRemark.isNull()) both("groupRemark", "group_remark", std::optional(groupRemark));
    if (lastMessageTime) out.insert(QStringLiteral("lastMessageTime"), *lastMessageTime);
    if (lastMessageContent) out.insert(QStringLiteral("lastMessageContent"), *lastMessageContent);
    out.insert(QStringLiteral("lastMessageContentType"), qint64(lastMessageContentType));
    text("lastMessageSenderName", lastMessageSenderName);
    both("serverMaxSeqId", "server_max_seq_id", serverMaxSeqId);
    out.insert(QStringLiteral("unreadCount"), unreadCount);
    if (mentionedSeqIds) out.insert(QStringLiteral("mentionedSeqIds"), compactListJson(*mentionedSeqIds));
    out.insert(QStringLiteral("pinned"), pinned);
    out.insert(QStringLiteral("muted"), muted);
    out.insert(QStringLiteral("announcement"), announcement);
    out.insert(QStringLiteral("announcementRead"), announcementRead);
    text("draft", draft);
    flag("savedToContacts", "saved_to_contacts", savedToContacts);
    if (ownerId && !ownerId->isNull()) both("ownerId", "owner_id", ownerId);
    both("memberCount", "member_count", memberCount);
    flag("muteAll", "mute_all", muteAll);
    flag("blockLinks", "block_links", blockLinks);
    if (myNickname && !myNickname->isNull()) both("myNickname", "my_nickname", myNickname);
    both("addFriendMode", "add_friend_mode", addFriendMode);
    both("joinMode", "join_mode", joinMode);
    flag("searchable", nullptr, searchable);
    flag("historyVisible", "history_visible", historyVisible);
    if (adminIds) out.insert(QStringLiteral("adminIds"), *adminIds);
    return out;
}

QString Conversation::displayName() const {
    if (isGroup()) {
        if (!groupRemark.isEmpty()) return groupRemark;
        if (!groupName.isEmpty()) return groupName;
        return QStringLiteral("群聊");
    }
    if (!peerRemark.isEmpty()) return peerRemark;
    if (!peerUserName.isEmpty()) return peerUserName;
    return QStringLiteral("该会话");
}

bool Conversation::hasMentions() const { return mentionedSeqIds && !mentionedSeqIds->isEmpty(); }

std::optional<qint64> Conversation::firstMentionedSeqId() const {
    if (!hasMentions()) return std::nullopt;
    QList<qint64> seqs;
    for (const QVariant& v : *mentionedSeqIds) {
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            if (ok) seqs.append(n);
        } else if (v.typeId() != QMetaType::Bool && v.canConvert<double>() && !isNullValue(v)) {
            seqs.append(static_cast<qint64>(v.toDouble()));
        }
    }
    if (seqs.isEmpty()) return std::nullopt;
    return *std::min_element(seqs.begin(), seqs.end());
}

bool isTruthy(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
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

std::optional<QVariantList> decodeMentionList(const QVariant& value) {
    if (isNullValue(value)) return std::nullopt;
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) return value.toList();
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty() || text == QLatin1String("[]")) return QVariantList();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array().toVariantList();
}

QVariantList mentionListOf(const QVariant& value) { return decodeMentionList(value).value_or(QVariantList()); }

int compareConversations(const Conversation& a, const Conversation& b) {
    if (a.pinned != b.pinned) return a.pinned ? -1 : 1;
    const qint64 ta = a.sortTime();
    const qint64 tb = b.sortTime();
    if (ta != tb) return ta > tb ? -1 : 1;
    return 0;
}

ConversationList::ConversationList(std::initializer_list<Conversation> items) {
    items_.reserve(static_cast<qsizetype>(items.size()));
    for (const Conversation& item : items) append(item);
}

ConversationList::ConversationList(QList<Conversation> items) {
    items_.reserve(items.size());
    for (Conversation& item : items) append(std::move(item));
}

Conversation& ConversationList::operator[](qsizetype i) {
    Ref& item = items_[i];
    if (item.use_count() > 1) item = std::make_shared<Conversation>(*item);
    return *item;
}

bool ConversationList::operator==(const ConversationList& other) const {
    if (size() != other.size()) return false;
    for (qsizetype i = 0; i < size(); ++i) {
        if (items_[i] != other.items_[i] && *items_[i] != *other.items_[i]) return false;
    }
    return true;
}

void ConversationList::sort() {
    // Ids are seen as views of the conversations' own texts, which outlive
    // the set.
    QSet<QStringView> seen;
    seen.reserve(items_.size());
    QList<Ref> kept;
    kept.reserve(items_.size());
    for (Ref& item : items_) {
        if (!item->id.isEmpty()) {
            if (seen.contains(item->id)) continue;
            seen.insert(item->id);
        }
        kept.append(std::move(item));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Ref& a, const Ref& b) { return compareConversations(*a, *b) < 0; });
    items_ = std::move(kept);
}

int ConversationList::reposition(int index) {
    if (index < 0 || index >= items_.size()) return -1;
    const Conversation& moved = *items_[index];
    const qint64 time = moved.sortTime();
    int at = static_cast<int>(items_.size()) - 1;
    for (int j = 0, k = 0; j < items_.size(); ++j) {
        if (j == index) continue;
        const Conversation& other = *items_[j];
        if ((moved.pinned && !other.pinned) || (moved.pinned == other.pinned && time >= other.sortTime())) {
            at = k;
            break;
        }
        ++k;
    }
    items_.move(index, at);
    return at;
}

QStringList parseAdminIds(const QVariant& adminIds) {
    if (isNullValue(adminIds)) return {};
    if (adminIds.typeId() == QMetaType::QStringList) return adminIds.toStringList();
    QVariantList list;
    if (adminIds.typeId() == QMetaType::QVariantList) {
        list = adminIds.toList();
    } else {
        const QString text = adminIds.toString();
        if (text.isEmpty()) return {};
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
        list = doc.array().toVariantList();
    }
    QStringList out;
    for (const QVariant& v : list) {
        if (v.typeId() != QMetaType::QString) return {};
        out.append(v.toString());
    }
    return out;
}

QString conversationIdOf(const QVariantMap& map, const QString& fallback) {
    for (const char* key : {"conversationId", "convId", "conversation_id"}) {
        const QString v = toStringOrEmpty(map.value(QLatin1String(key)));
        if (!v.isEmpty()) return v;
    }
    return fallback;
}

int indexOfConversation(const ConversationList& chats, const QString& id) {
    if (id.isEmpty()) return -1;
    for (int i = 0; i < chats.size(); ++i) {
        if (chats[i].id == id) return i;
    }
    return -1;
}

}  // namespace qv
