#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <bit>
#include <initializer_list>
#include <new>
#include <optional>
#include <utility>

namespace qv {

namespace db {
class SqliteStatement;
}

// One conversation as the message tab shows it: keyed as the list, the
// tile and the chat page read it. Several values are kept under the
// camelCase key and the column name at once because readers use either.
//
// It reads and writes like a string-keyed map (a key is present or not; a
// present key may hold null), but keeps the values of the keys every item
// has in slots of one shared block, and any other key in a small map beside
// them: ten thousand items are ten thousand blocks, not a map node per key.
// Only the slots that hold a value take room (most of a conversation's are
// null: a private chat has no group name, most have no draft). Copies share
// the block until one of them changes.
class ConversationItem {
    struct Data;

public:
    // The keys with a slot: those the list keeps of every conversation
    // (what a tile shows, the order, and what the list's own event rules
    // compare). Every other key lives in the small map beside them.
    enum Field : int {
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
        FieldCount
    };

    ConversationItem() = default;
    ConversationItem(std::initializer_list<std::pair<QString, QVariant>> values);
    explicit ConversationItem(const QVariantMap& map);

    // The key of a slot, and the slot of a key (none for other keys).
    static const QString& keyOf(Field field);
    static std::optional<Field> fieldOf(QStringView key);

    bool contains(Field field) const { return d && (d->present & bit(field)); }
    bool contains(const QString& key) const;
    // Null when the key is absent.
    const QVariant& value(Field field) const;
    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;

    // Makes an item with every slot present, as one block of at most
    // capacity values: each slot that holds a value is set once, in field
    // order; the others are present nulls.
    class AllSlotsBuilder {
    public:
        explicit AllSlotsBuilder(int capacity);
        template <typename... Args>
        void set(Field field, Args&&... args) {
            Q_ASSERT(d_->count < d_->capacity && (d_->stored >> field) == 0);
            new (d_->values() + d_->count) QVariant(std::forward<Args>(args)...);
            ++d_->count;
            d_->stored |= bit(field);
        }
        ConversationItem finish();

    private:
        QExplicitlySharedDataPointer<ConversationItem::Data> d_;
    };

    void insert(Field field, const QVariant& value);
    void insert(Field field, QVariant&& value);
    void insert(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // The value of the key, inserted as null when absent.
    QVariant& operator[](const QString& key);

    bool isEmpty() const { return size() == 0; }
    // Whether any key beyond the slots is present: a cheap test before a
    // lookup of such a key in a long list.
    bool hasExtraKeys() const { return d && !d->extra.isEmpty(); }
    qsizetype size() const;
    // Every present key, sorted as a map sorts them.
    QStringList keys() const;
    QVariantMap toMap() const;
    operator QVariantMap() const { return toMap(); }

    // Same keys with equal values.
    bool operator==(const ConversationItem& other) const;
    bool operator!=(const ConversationItem& other) const { return !(*this == other); }

private:
    static constexpr quint64 bit(Field field) { return quint64(1) << field; }

    // One allocation: the header, then room for capacity values, of which
    // the first count are the values of the stored slots in field order.
    struct Data : QSharedData {
        quint64 present = 0;
        // The slots whose value is not null.
        quint64 stored = 0;
        QVariantMap extra;
        quint32 count = 0;
        quint32 capacity = 0;

        static Data* make(quint32 capacity);
        // A copy with room for capacity values (at least from's count).
        static Data* copyOf(const Data& from, quint32 capacity);
        QVariant* values() { return reinterpret_cast<QVariant*>(this + 1); }
        const QVariant* values() const { return reinterpret_cast<const QVariant*>(this + 1); }
        ~Data();
        // The block is freed as it was allocated, header and values at once.
        static void operator delete(void* block) { ::operator delete(block); }
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;

    private:
        Data() = default;
    };
    Data& writable();
    // The set bits of a word, counted inline: where the target's
    // instructions lack the processor's own count, std::popcount is a call
    // into the compiler's library, and every read of a slot counts once.
    static constexpr int bitCount(quint64 x) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
        return std::popcount(x);
#else
        x -= (x >> 1) & 0x5555555555555555ULL;
        x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
        x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
        return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
#endif
    }
    static qsizetype indexOf(const Data& data, Field field) { return bitCount(data.stored & (bit(field) - 1)); }
    const QVariant& slotValue(Field field) const;
    // The slot's value in the block, made (null) when it holds none; the
    // block is writable.
    QVariant& storedSlot(Field field);
    void removeStored(Field field);

    QExplicitlySharedDataPointer<Data> d;
};

static_assert(ConversationItem::FieldCount <= 64, "the present bits fit one word");

}  // namespace qv

// One shared-data pointer: lists of items move it by memory, not one
// reference count at a time, when a tile is moved to the top.
Q_DECLARE_TYPEINFO(qv::ConversationItem, Q_RELOCATABLE_TYPE);

namespace qv {

// The whole item of a conversations row (keys are column names): every key
// of the mapping, as the pages that open a conversation read it.
ConversationItem toConversationItem(const QVariantMap& row);
// What the list keeps of a conversation: the slot keys of the whole item,
// with the same values.
ConversationItem toConversationListItem(const QVariantMap& row);
// The keys of the whole item that a map handed by an opener lacks, for a
// conversation whose stored row is row. A column the map already names,
// under a key of the item, the column's own name or its camelCase form,
// gives its missing keys from the handed value (the item keeps one value
// under every spelling); every other column gives them from the row.
QVariantMap missingItemKeys(const QVariantMap& handed, const QVariantMap& row);
// The columns a list item is made of, for a store read that hands them by
// index; and the list item of such a read's current row, the same as
// toConversationListItem of the row's map.
const QStringList& conversationListColumns();
ConversationItem conversationListItemOfRow(const db::SqliteStatement& row);

// Pinned first, then newer last message first; missing times count as 0.
// Negative when a comes first.
int compareConversations(const ConversationItem& a, const ConversationItem& b);

// Drops later duplicates of an id (items without an id all stay), then
// sorts by compareConversations.
void sortConversations(QList<ConversationItem>& chats);

// Moves the item at index to its ordered place after it changed; among
// equal times the moved item comes first. An index outside does nothing.
// Answers the new index (-1 when nothing moved).
int repositionConversation(QList<ConversationItem>& chats, int index);

// The title for confirmations and for the chat page.
QString conversationDisplayName(const ConversationItem& item);

bool hasMentions(const ConversationItem& item);
std::optional<qint64> firstMentionedSeqId(const ConversationItem& item);
QStringList parseAdminIds(const QVariant& adminIds);

// The first non-empty of "conversationId", "convId", "conversation_id".
QString conversationIdOf(const QVariantMap& map, const QString& fallback = {});

// True for true and the integer 1 (values from payloads and other items).
bool isTruthy(const QVariant& value);
bool isPinned(const ConversationItem& item);
bool isGroupItem(const ConversationItem& item);

// The mention list of an item as a list (a JSON text decoded), empty when
// it holds none.
QVariantList mentionListOf(const QVariant& value);

// Index of the item whose id (or, with alsoConversationId, whose
// conversationId key) equals id; -1 when none.
int indexOfConversation(const QList<ConversationItem>& chats, const QString& id, bool alsoConversationId = false);

}  // namespace qv
