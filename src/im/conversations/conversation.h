#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <iterator>
#include <memory>
#include <optional>

#include "im/content/content_types.h"

namespace qv {

namespace db {
class SqliteStatement;
}

// One conversation as the message tab keeps it: what a tile shows, what
// orders the list, and what the list's own event rules compare. Made from a
// stored row by readConversationRow and from the server's map by
// conversationFromWire; toMap() is its form for the pages that take a
// conversation as a map (the chat page) and for the store's merge.
struct Conversation {
    static constexpr qint64 kDirect = 0;
    static constexpr qint64 kGroup = 1;
    // An official account's channel: one peer, as a one-to-one chat has.
    static constexpr qint64 kChannel = 2;

    QString id;
    qint64 type = kDirect;
    QString peerUserId;
    QString peerUserName;
    QString peerUserAvatar;
    // The user's own name for the peer or the group.
    QString peerRemark;
    QString groupName;
    QString groupAvatar;
    QString groupRemark;
    // None when the row has no time: such a conversation sorts as time 0
    // and gives no cursor for the next page.
    std::optional<qint64> lastMessageTime;
    // None when the row has no last message (the preview then says so
    // for its type).
    std::optional<QString> lastMessageContent;
    int lastMessageContentType = MessageContentType::text;
    QString lastMessageSenderName;
    std::optional<qint64> serverMaxSeqId;
    qint64 unreadCount = 0;
    // The seq ids of messages that mention the user, as the store or the
    // server gave them (a value that is no number still counts as one);
    // none when the row holds no list.
    std::optional<QVariantList> mentionedSeqIds;
    bool pinned = false;
    bool muted = false;
    QString announcement;
    bool announcementRead = false;
    QString draft;

    // The group's settings and the contact flag: known once the whole row
    // was read or an event named them, none in a row of the list's read.
    std::optional<bool> savedToContacts;
    std::optional<QString> ownerId;
    std::optional<qint64> memberCount;
    std::optional<bool> muteAll;
    std::optional<bool> blockLinks;
    std::optional<QString> myNickname;
    std::optional<qint64> addFriendMode;
    std::optional<qint64> joinMode;
    std::optional<bool> searchable;
    std::optional<bool> historyVisible;
    std::optional<QStringList> adminIds;

    bool isGroup() const { return type == kGroup; }
    // The title for confirmations, the tile and the chat page.
    QString displayName() const;
    bool hasMentions() const;
    std::optional<qint64> firstMentionedSeqId() const;
    // The time the order reads (0 when none).
    qint64 sortTime() const { return lastMessageTime.value_or(0); }

    // The conversation as a map: the keys the chat page and the store's
    // merge read, camelCase and, where the pages read both, the column's
    // name too. A value the conversation does not know is left out, so
    // that the chat page takes it from the stored row.
    QVariantMap toMap() const;

    bool operator==(const Conversation&) const = default;
};

// The conversation of a conversations row (keys are column names). A list
// read leaves the group settings out; a whole read has them all.
enum class RowDepth { List, Whole };
Conversation readConversationRow(const QVariantMap& row, RowDepth depth = RowDepth::Whole);
// The columns of a list read, for a store read that hands them by index,
// and the conversation of such a read's current row: the same as
// readConversationRow of the row's map at list depth.
const QStringList& conversationListColumns();
Conversation readConversationListRow(const db::SqliteStatement& row);

// The conversation of a server's map (a conversation_updated payload or a
// row of the server's list) that the list does not hold yet; cid names it
// when the map does not.
Conversation conversationFromWire(const QVariantMap& payload, const QString& cid, qint64 nowMs);

// The map a page that opens a conversation holds, of a conversations row:
// every key under each spelling the pages read.
QVariantMap conversationMapOfRow(const QVariantMap& row);
// The keys of that map that a map handed by an opener lacks, for a
// conversation whose stored row is row. A column the map already names,
// under a key of the item, the column's own name or its camelCase form,
// gives its missing keys from the handed value (the map keeps one value
// under every spelling); every other column gives them from the row.
QVariantMap missingItemKeys(const QVariantMap& handed, const QVariantMap& row);

// Pinned first, then newer last message first; missing times count as 0.
// Negative when a comes first.
int compareConversations(const Conversation& a, const Conversation& b);

// Conversations in an order, each shared with the lists copied from this
// one (the list model's rows): a copy of the list copies pointers, not
// records, and a change through the non-const operator[] gives the changed
// conversation a record of its own first, so that a copy keeps what it
// held. Reordering moves pointers.
class ConversationList {
    using Ref = std::shared_ptr<Conversation>;

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Conversation;
        using difference_type = std::ptrdiff_t;
        using pointer = const Conversation*;
        using reference = const Conversation&;
        explicit const_iterator(QList<Ref>::const_iterator at) : at_(at) {}
        const Conversation& operator*() const { return **at_; }
        const Conversation* operator->() const { return at_->get(); }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        QList<Ref>::const_iterator at_;
    };

    ConversationList() = default;
    ConversationList(std::initializer_list<Conversation> items);
    explicit ConversationList(QList<Conversation> items);

    qsizetype size() const { return items_.size(); }
    bool isEmpty() const { return items_.isEmpty(); }
    const Conversation& operator[](qsizetype i) const { return *items_[i]; }
    const Conversation& at(qsizetype i) const { return *items_[i]; }
    // The conversation at i, made its own record when another list shares it.
    Conversation& operator[](qsizetype i);
    const_iterator begin() const { return const_iterator(items_.cbegin()); }
    const_iterator end() const { return const_iterator(items_.cend()); }

    void reserve(qsizetype n) { items_.reserve(n); }
    void append(Conversation item) { items_.append(std::make_shared<Conversation>(std::move(item))); }
    void prepend(Conversation item) { items_.prepend(std::make_shared<Conversation>(std::move(item))); }
    void insert(qsizetype i, Conversation item) { items_.insert(i, std::make_shared<Conversation>(std::move(item))); }
    void removeAt(qsizetype i) { items_.removeAt(i); }
    void remove(qsizetype i, qsizetype n) { items_.remove(i, n); }
    void move(qsizetype from, qsizetype to) { items_.move(from, to); }

    // Whether the conversation at i is the very record at j of other (a
    // list copied from the other one, that neither changed since).
    bool sharesAt(qsizetype i, const ConversationList& other, qsizetype j) const {
        return items_[i] == other.items_[j];
    }
    // The record at j of other, shared, at i or inserted before i.
    void shareAt(qsizetype i, const ConversationList& other, qsizetype j) { items_[i] = other.items_[j]; }
    void insertShared(qsizetype i, const ConversationList& other, qsizetype j) { items_.insert(i, other.items_[j]); }

    // Drops later duplicates of an id (conversations without an id all
    // stay), then sorts by compareConversations.
    void sort();
    // Moves the conversation at index to its ordered place after it
    // changed; among equal times the moved one comes first. An index
    // outside does nothing. Answers the new index (-1 when nothing moved).
    int reposition(int index);

    // Same conversations, in the same order.
    bool operator==(const ConversationList& other) const;

private:
    QList<Ref> items_;
};

inline void sortConversations(ConversationList& chats) { chats.sort(); }
inline int repositionConversation(ConversationList& chats, int index) { return chats.reposition(index); }

QStringList parseAdminIds(const QVariant& adminIds);

// The first non-empty of "conversationId", "convId", "conversation_id".
QString conversationIdOf(const QVariantMap& map, const QString& fallback = {});

// True for true and the integer 1 (values from payloads).
bool isTruthy(const QVariant& value);

// A mention list as a list (a JSON text decoded); none when the value is
// null or no list.
std::optional<QVariantList> decodeMentionList(const QVariant& value);
// The same, empty when it holds none.
QVariantList mentionListOf(const QVariant& value);

// Index of the conversation whose id equals id; -1 when none.
int indexOfConversation(const ConversationList& chats, const QString& id);

}  // namespace qv

Q_DECLARE_TYPEINFO(qv::Conversation, Q_RELOCATABLE_TYPE);
