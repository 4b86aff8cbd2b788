/*
 * Keeps a conversation as a compact map shared until written, and gives the list its rules: how
 * rows become items, how items sort, which title they show, and how ids and mentions are read. One
 * table, itemKeys, drives the conversions. Keys with a slot live packed in a block, other keys in
 * an ordinary map beside them. Rows come in from a map, or by column index from a statement.
 * Presence and value are tracked apart, so a key can be held with a null value. Changes pass
 * through writable(), which first gives the item a block of its own.
 */
#include "im/conversations/conversation_item.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "core/sdk/payload_readers.h"
#include "data/db/sqlite_connection.h"

namespace qv {

namespace {

qint64 timeOf(const ConversationItem& item) { return toIntOr(item.value(ConversationItem::LastMessageTime), 0); }

// None and an empty list differ here: null, broken JSON and JSON that is no array give none, while
// an empty text or "[]" gives an empty list without parsing. "[5,3]" gives two numbers.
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
    // Numbers from JSON may arrive as doubles, so every listed kind is compared as one: 1 and 1.0
    // are true, 2 is false. A text "1" is false as well.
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

bool isPinned(const ConversationItem& item) { return isTruthy(item.value(ConversationItem::Pinned)); }

// Type 2, a channel, is not a group here and so takes the peer's side wherever this is asked.
bool isGroupItem(const ConversationItem& item) { return toIntOr(item.value(ConversationItem::Type), 0) == 1; }

namespace {

// How one key of an item is read from its column.
enum class ItemField { text, integer, flag, announcement, adminIds };

// Several entries may read the same column: saved_to_contacts fills savedToContacts as a bool and
// saved_to_contacts as a number. A flag entry must have a fallback, because itemValue dereferences
// it unchecked.
struct ItemKey {
    QString key;
    QString column;
    ItemField field;
    // integer: the value of a missing column (none: null); flag: the value
    // of a missing column (0 or 1).
    std::optional<qint64> fallback;
    // The key's slot; none for the keys only the whole item carries.
    std::optional<ConversationItem::Field> slot;
};

// Must equal the number of entries below: a larger number would still compile and leave entries
// with empty names at the end of the table.
constexpr int kItemKeyCount = 43;

// Every key of the whole item and how a row fills it, in the mapping's
// order; the keys with a slot name it.
const std::array<ItemKey, kItemKeyCount>& itemKeys() {
    using F = ItemField;
    using C = ConversationItem;
    static const std::optional<qint64> none;
    // An empty slot: an entry that names it is kept beside the slots, under its key.
    static const std::optional<C::Field> whole;
    static const std::array<ItemKey, kItemKeyCount> keys{{
        {QStringLiteral("id"), QStringLiteral("id"), F::text, none, C::Id},
        {QStringLiteral("type"), QStringLiteral("type"), F::integer, none, C::Type},
        {QStringLiteral("peerUserId"), QStringLiteral("peer_user_id"), F::text, none, C::PeerUserId},
        {QStringLiteral("peerUserName"), QStringLiteral("peer_user_name"), F::text, none, C::PeerUserName},
        {QStringLiteral("peerUserAvatar"), QStringLiteral("peer_user_avatar"), F::text, none, C::PeerUserAvatar},
        {QStringLiteral("lastMessageTime"), QStringLiteral("last_message_time"), F::integer, none, C::LastMessageTime},
        {QStringLiteral("lastMessageContent"), QStringLiteral("last_message_content"), F::text, none,
         C::LastMessageContent},
        {QStringLiteral("lastMessageContentType"), QStringLiteral("last_message_content_type"), F::integer, 0,
         C::LastMessageContentType},
        {QStringLiteral("lastMessageSenderName"), QStringLiteral("last_message_sender_name"), F::text, none,
         C::LastMessageSenderName},
        {QStringLiteral("serverMaxSeqId"), QStringLiteral("server_max_seq_id"), F::integer, none, C::ServerMaxSeqId},
        {QStringLiteral("server_max_seq_id"), QStringLiteral("server_max_seq_id"), F::integer, none, whole},
        {QStringLiteral("unreadCount"), QStringLiteral("unread_count"), F::integer, 0, C::UnreadCount},
        {QStringLiteral("groupName"), QStringLiteral("group_name"), F::text, none, C::GroupName},
        {QStringLiteral("groupAvatar"), QStringLiteral("group_avatar"), F::text, none, C::GroupAvatar},
        {QStringLiteral("groupRemark"), QStringLiteral("group_remark"), F::text, none, C::GroupRemark},
        {QStringLiteral("group_remark"), QStringLiteral("group_remark"), F::text, none, whole},
        {QStringLiteral("mentionedSeqIds"), QStringLiteral("mentioned_seq_ids"), F::text, none, C::MentionedSeqIds},
        {QStringLiteral("pinned"), QStringLiteral("pinned"), F::flag, 0, C::Pinned},
        {QStringLiteral("muted"), QStringLiteral("muted"), F::flag, 0, C::Muted},
        {QStringLiteral("peer_remark"), QStringLiteral("peer_remark"), F::text, none, C::PeerRemark},
        {QStringLiteral("savedToContacts"), QStringLiteral("saved_to_contacts"), F::flag, 0, whole},
        {QStringLiteral("saved_to_contacts"), QStringLiteral("saved_to_contacts"), F::integer, 0, whole},
        {QStringLiteral("ownerId"), QStringLiteral("owner_id"), F::text, none, whole},
        {QStringLiteral("owner_id"), QStringLiteral("owner_id"), F::text, none, whole},
        {QStringLiteral("memberCount"), QStringLiteral("member_count"), F::integer, 0, whole},
        {QStringLiteral("member_count"), QStringLiteral("member_count"), F::integer, 0, whole},
        {QStringLiteral("muteAll"), QStringLiteral("mute_all"), F::flag, 0, whole},
        {QStringLiteral("mute_all"), QStringLiteral("mute_all"), F::integer, 0, whole},
        {QStringLiteral("blockLinks"), QStringLiteral("block_links"), F::flag, 0, whole},
        {QStringLiteral("block_links"), QStringLiteral("block_links"), F::integer, 0, whole},
        {QStringLiteral("announcement"), QStringLiteral("announcement"), F::announcement, none, C::Announcement},
        {QStringLiteral("announcementRead"), QStringLiteral("announcement_read"), F::flag, 0, C::AnnouncementRead},
        {QStringLiteral("myNickname"), QStringLiteral("my_nickname"), F::text, none, whole},
        {QStringLiteral("my_nickname"), QStringLiteral("my_nickname"), F::text, none, whole},
        {QStringLiteral("draft"), QStringLiteral("draft"), F::text, none, C::Draft},
        {QStringLiteral("addFriendMode"), QStringLiteral("add_friend_mode"), F::integer, 1, whole},
        {QStringLiteral("add_friend_mode"), QStringLiteral("add_friend_mode"), F::integer, 1, whole},
        {QStringLiteral("joinMode"), QStringLiteral("join_mode"), F::integer, 0, whole},
        {QStringLiteral("join_mode"), QStringLiteral("join_mode"), F::integer, 0, whole},
        {QStringLiteral("searchable"), QStringLiteral("searchable"), F::flag, 1, whole},
        {QStringLiteral("historyVisible"), QStringLiteral("history_visible"), F::flag, 1, whole},
        {QStringLiteral("history_visible"), QStringLiteral("history_visible"), F::integer, 1, whole},
        {QStringLiteral("adminIds"), QStringLiteral("admin_ids"), F::adminIds, none, whole},
    }};
    return keys;
}

// The mapping's entry of each slot, indexed by field.
const std::array<const ItemKey*, ConversationItem::FieldCount>& slotKeys() {
    static const std::array<const ItemKey*, ConversationItem::FieldCount> slots = [] {
        // A field that no entry of itemKeys names would stay a null pointer here, and keyOf would
        // dereference it; a new field therefore needs its entry in the table. The pointers stay
        // valid because the table is static.
        std::array<const ItemKey*, ConversationItem::FieldCount> s{};
        for (const ItemKey& k : itemKeys()) {
            if (k.slot) s[*k.slot] = &k;
        }
        return s;
    }();
    return slots;
}

// The fields in the order a map sorts their keys, and the keys sorted
// beside them for the lookup of a key's field.
struct ItemKeyOrder {
    // The two arrays run in parallel: keys[i] is the key of fields[i], so a position found in one
    // is used in the other.
    std::array<ConversationItem::Field, ConversationItem::FieldCount> fields;
    std::array<QString, ConversationItem::FieldCount> keys;
};

const ItemKeyOrder& itemKeyOrder() {
    static const ItemKeyOrder order = [] {
        ItemKeyOrder o;
        for (int i = 0; i < ConversationItem::FieldCount; ++i) o.fields[i] = ConversationItem::Field(i);
        const auto& keys = slotKeys();
        // The comparison is QString's own, the one QVariantMap sorts by, and toMap relies on that.
        // "peerUserId" comes before "peer_remark", since 'U' sorts before '_'.
        std::sort(o.fields.begin(), o.fields.end(),
                  [&](ConversationItem::Field a, ConversationItem::Field b) { return keys[a]->key < keys[b]->key; });
        for (int i = 0; i < ConversationItem::FieldCount; ++i) o.keys[i] = keys[o.fields[i]]->key;
        return o;
    }();
    return order;
}

const QVariant& itemNullValue() {
    // A single static null lets the readers return a reference even when there is no value to
    // refer to.
    static const QVariant null;
    return null;
}

// The item's value of one key from its column's value (null when the row
// has no such column).
QVariant itemValue(const ItemKey& k, const QVariant* columnValue) {
    // An absent column and a column holding null are treated alike from here on.
    const bool missing = !columnValue || isNullValue(*columnValue);
    switch (k.field) {
        case ItemField::text:
            // A text column's value is passed on as it is, without conversion, so a number stored
            // there stays a number.
            return missing ? QVariant() : *columnValue;
        case ItemField::integer:
            // The fallback decides between a default and "not known": a missing add_friend_mode
            // gives 1, a missing last_message_time gives null.
            if (missing) return k.fallback ? QVariant(*k.fallback) : QVariant();
            return QVariant(toIntOr(*columnValue, k.fallback.value_or(0)));
        // A missing column takes the entry's fallback, so searchable becomes true without its
        // column, while a stored 2 gives false.
        case ItemField::flag:
            // A stored flag is set only when the column holds 1.
            return missing ? *k.fallback == 1 : toIntOr(*columnValue, 0) == 1;
        case ItemField::announcement:
            // An empty text rather than null: the value is valid, so it takes a place in the
            // block.
            return missing ? QVariant(QString()) : *columnValue;
        case ItemField::adminIds:
            return parseAdminIds(missing ? QVariant() : *columnValue);
    }
    return {};
}

}  // namespace

// ---- the item

ConversationItem::ConversationItem(std::initializer_list<std::pair<QString, QVariant>> values) {
    // Later pairs win over earlier ones with the same key, as each goes through insert.
    for (const auto& [key, value] : values) insert(key, value);
}

ConversationItem::ConversationItem(const QVariantMap& map) {
    for (auto it = map.cbegin(); it != map.cend(); ++it) insert(it.key(), it.value());
}

const QString& ConversationItem::keyOf(Field field) { return slotKeys()[field]->key; }

// Binary search in the sorted keys; none means the key belongs beside the slots. The spelling must
// match exactly: "peer_remark" is a slot, but "peerRemark" is not.
std::optional<ConversationItem::Field> ConversationItem::fieldOf(QStringView key) {
    const ItemKeyOrder& order = itemKeyOrder();
    const auto it = std::lower_bound(order.keys.cbegin(), order.keys.cend(), key,
                                     [](const QString& a, QStringView b) { return QStringView(a) < b; });
    if (it == order.keys.cend() || QStringView(*it) != key) return std::nullopt;
    return order.fields[static_cast<size_t>(it - order.keys.cbegin())];
}

// One allocation holds the header and, right behind it, raw room for capacity values. No value is
// constructed here; count tells how many of them are.
ConversationItem::Data* ConversationItem::Data::make(quint32 capacity) {
    static_assert(sizeof(Data) % alignof(QVariant) == 0 && alignof(Data) >= alignof(QVariant),
                  "the values follow the header aligned");
    // The values are moved by their bytes, as Qt's own containers move them.
    static_assert(QTypeInfo<QVariant>::isRelocatable, "a QVariant may move by its bytes");
    void* block = ::operator new(sizeof(Data) + capacity * sizeof(QVariant));
    Data* data = new (block) Data;
    data->capacity = capacity;
    return data;
}

ConversationItem::Data* ConversationItem::Data::copyOf(const Data& from, quint32 capacity) {
    // The room is never smaller than what is copied, whatever capacity is asked for.
    Data* data = make(std::max(capacity, from.count));
    data->present = from.present;
    data->stored = from.stored;
    data->extra = from.extra;
    std::uninitialized_copy_n(from.values(), from.count, data->values());
    // Set only after the copies exist, because count is what the destructor goes by.
    data->count = from.count;
    return data;
}

// Only the first count values are live; the rest of the block is raw memory and must not be
// destroyed.
ConversationItem::Data::~Data() { std::destroy_n(values(), count); }

// Gives the item a block that no other item shares: a new one when it has none, a copy when others
// hold it too. Every change must come through here first, since storedSlot and removeStored alter
// the block in place.
ConversationItem::Data& ConversationItem::writable() {
    if (!d) {
        d = Data::make(0);
    } else if (d->ref.loadRelaxed() != 1) {
        d = Data::copyOf(*d, d->count);
    }
    return *d;
}

bool ConversationItem::contains(const QString& key) const {
    if (!d) return false;
    // Asks for presence, not for a value: a key inserted with null is contained.
    if (const auto f = fieldOf(key)) return contains(*f);
    return d->extra.contains(key);
}

// Needs a block: d is dereferenced unchecked, so callers ask contains first or know that d is set.
// A slot that is present but not stored reads as null.
const QVariant& ConversationItem::slotValue(Field field) const {
    return (d->stored & bit(field)) ? d->values()[indexOf(*d, field)] : itemNullValue();
}

QVariant& ConversationItem::storedSlot(Field field) {
    // The values lie packed in field order without gaps, so this is the place the field's value
    // has, or would take, among those stored.
    const qsizetype at = indexOf(*d, field);
    if (!(d->stored & bit(field))) {
        // A block without room gets 4 places, a full one of 4 grows to 6, one of 6 to 9. The limit
        // is enough, since a field not yet stored leaves at least one of the FieldCount places
        // open.
        if (d->count == d->capacity) {
            // Grown by half again (at least four), never past every slot.
            const quint32 room = std::min<quint32>(FieldCount, std::max<quint32>(4, d->count + d->count / 2));
            Data* grown = Data::make(std::max(room, d->count + 1));
            grown->present = d->present;
            grown->stored = d->stored;
            // Taking the map out of the old block is right only because the item is its sole owner
            // by now.
            grown->extra = std::move(d->extra);
            // A value moves by its bytes: the old block forgets them.
            // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): relocatable, asserted in make()
            std::memcpy(static_cast<void*>(grown->values()), d->values(), d->count * sizeof(QVariant));
            // With count at 0 the old block destroys nothing when it is released on the next line.
            // Otherwise the values just moved would be destroyed twice.
            grown->count = std::exchange(d->count, 0);
            d = grown;
        }
        // Read again after a possible growth, as the block may be another one by now.
        QVariant* values = d->values();
        // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): relocatable, asserted in make()
        std::memmove(static_cast<void*>(values + at + 1), values + at, (d->count - at) * sizeof(QVariant));
        // The gap still holds the bytes of the value that moved up, so a new null is constructed
        // over them; assigning would first release what that value still owns.
        new (values + at) QVariant();
        ++d->count;
        d->stored |= bit(field);
    }
    // The reference holds only until the block next changes: a later slot can shift the values or
    // replace the block.
    return d->values()[at];
}

// Drops the value but leaves the present bit alone: insert wants the key kept with a null, and
// remove clears the bit itself.
void ConversationItem::removeStored(Field field) {
    if (!(d->stored & bit(field))) return;
    const qsizetype at = indexOf(*d, field);
    QVariant* values = d->values();
    // Destroyed by hand before the bytes behind it close the gap. With 3 values and at 0, the
    // other 2 move down one place.
    values[at].~QVariant();
    // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): relocatable, asserted in make()
    std::memmove(static_cast<void*>(values + at), values + at + 1, (d->count - at - 1) * sizeof(QVariant));
    --d->count;
    d->stored &= ~bit(field);
}

const QVariant& ConversationItem::value(Field field) const {
    return contains(field) ? slotValue(field) : itemNullValue();
}

// The fallback stands in for an absent key only; a key that is present with a null value answers
// null.
QVariant ConversationItem::value(const QString& key, const QVariant& fallback) const {
    if (!d) return fallback;
    if (const auto f = fieldOf(key)) return contains(*f) ? slotValue(*f) : fallback;
    return d->extra.value(key, fallback);
}

// The copy is taken before the block is touched, so value may refer to a value inside this same
// item.
void ConversationItem::insert(Field field, const QVariant& value) { insert(field, QVariant(value)); }

void ConversationItem::insert(Field field, QVariant&& value) {
    Data& data = writable();
    // Set before storedSlot runs, which may replace the block and leave data dangling; data is not
    // used after that call.
    data.present |= bit(field);
    // An invalid value takes no room: the present bit alone records the key. A valid but empty
    // value, such as QVariant(QString()), is stored.
    if (value.isValid()) {
        storedSlot(field) = std::move(value);
    } else {
        removeStored(field);
    }
}

ConversationItem::AllSlotsBuilder::AllSlotsBuilder(int capacity)
    : d_(Data::make(static_cast<quint32>(std::clamp(capacity, 0, int(FieldCount))))) {
    // Sets the lowest FieldCount bits (for 3 fields, 0b111). Every slot thus counts as present,
    // and one that is never set reads as null, as if null had been inserted.
    d_->present = (quint64(1) << FieldCount) - 1;
}

// Hands the block over to the item, so a builder serves for one item only.
ConversationItem ConversationItem::AllSlotsBuilder::finish() {
    ConversationItem item;
    item.d = std::move(d_);
    return item;
}

void ConversationItem::insert(const QString& key, const QVariant& value) {
    if (const auto f = fieldOf(key)) {
        // A key with a slot never reaches the map beside the slots; toMap and size count on that,
        // or the key would appear twice.
        insert(*f, value);
    } else {
        writable().extra.insert(key, value);
    }
}

void ConversationItem::remove(const QString& key) {
    // Checked before writable(), so that removing a key the item lacks does not copy a shared
    // block.
    if (!contains(key)) return;
    Data& data = writable();
    if (const auto f = fieldOf(key)) {
        // Both marks have to go: the value from the block, then the present bit. With the bit
        // left, the key would remain with a null value.
        removeStored(*f);
        data.present &= ~bit(*f);
    } else {
        data.extra.remove(key);
    }
}

// As with QMap, asking for an absent key creates it with a null value. The reference is good only
// until the item next changes.
QVariant& ConversationItem::operator[](const QString& key) {
    Data& data = writable();
    if (const auto f = fieldOf(key)) {
        // Marked before storedSlot, which may put another block in place of the one data refers
        // to.
        data.present |= bit(*f);
        return storedSlot(*f);
    }
    return data.extra[key];
}

// Counts present slots, not stored ones, so keys held with null are included.
qsizetype ConversationItem::size() const { return d ? bitCount(d->present) + d->extra.size() : 0; }

QStringList ConversationItem::keys() const {
    QStringList out;
    if (!d) return out;
    out.reserve(size());
    // Goes through the map so that slot keys and other keys come out in one sorted order.
    const QVariantMap m = toMap();
    for (auto it = m.keyBegin(); it != m.keyEnd(); ++it) out.append(*it);
    return out;
}

QVariantMap ConversationItem::toMap() const {
    QVariantMap out;
    if (!d) return out;
    // Slots and other keys merged in key order, each appended at the end.
    const ItemKeyOrder& order = itemKeyOrder();
    // Both sides are already sorted, so one pass merges them, and the hint at the end spares a
    // search per insert. A slot "draft" beside the keys "conversationId" and "owner_id" comes out
    // as conversationId, draft, owner_id.
    auto extra = d->extra.cbegin();
    for (int i = 0; i < FieldCount; ++i) {
        const Field f = order.fields[i];
        if (!contains(f)) continue;
        for (; extra != d->extra.cend() && extra.key() < order.keys[i]; ++extra) {
            out.insert(out.cend(), extra.key(), extra.value());
        }
        out.insert(out.cend(), order.keys[i], slotValue(f));
    }
    // Keys that sort after the last present slot, or all of them when no slot is present.
    for (; extra != d->extra.cend(); ++extra) out.insert(out.cend(), extra.key(), extra.value());
    return out;
}

bool ConversationItem::operator==(const ConversationItem& other) const {
    if (d == other.d) return true;
    // An item without a block equals one whose block holds no keys. Past this line both have a
    // block.
    if (isEmpty() || other.isEmpty()) return isEmpty() && other.isEmpty();
    // A key held with null and a key not held make two items differ. The stored bits are not
    // compared, because operator[] may store a null that insert would only mark.
    if (d->present != other.d->present || d->extra != other.d->extra) return false;
    for (int f = 0; f < FieldCount; ++f) {
        if ((d->present & bit(Field(f))) && slotValue(Field(f)) != other.slotValue(Field(f))) return false;
    }
    return true;
}

ConversationItem toConversationItem(const QVariantMap& row) {
    ConversationItem item;
    // Each key of the table is inserted even when the row lacks its column, so the item has them
    // all. One owner_id column fills both ownerId and owner_id.
    for (const ItemKey& k : itemKeys()) {
        const auto it = row.constFind(k.column);
        const QVariant value = itemValue(k, it == row.cend() ? nullptr : &it.value());
        if (k.slot) {
            item.insert(*k.slot, value);
        } else {
            item.insert(k.key, value);
        }
    }
    return item;
}

namespace {

// Drops underscores and raises the letter after each: "peer_user_id" becomes "peerUserId".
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

}  // namespace

namespace {

// The item's value of one key from a value another map holds for its
// column (a payload's or an opener's spelling): a flag is set by true or 1.
QVariant itemValueOfHanded(const ItemKey& k, const QVariant& value) {
    if (isNullValue(value)) return itemValue(k, nullptr);
    switch (k.field) {
        case ItemField::integer:
            // The value may have been handed under a key that holds a bool: muteAll true has to
            // give mute_all the number 1.
            if (value.typeId() == QMetaType::Bool) return QVariant(qint64(value.toBool() ? 1 : 0));
            return itemValue(k, &value);
        case ItemField::flag:
            // Unlike a stored column, a handed flag may be a bool, which isTruthy accepts beside
            // the number 1.
            return isTruthy(value);
        default:
            return itemValue(k, &value);
    }
}

}  // namespace

QVariantMap missingItemKeys(const QVariantMap& handed, const QVariantMap& row) {
    const auto& keys = itemKeys();
    // Per column, the value the opener handed under its first spelling.
    QHash<QString, QVariant> handedValue;
    for (const ItemKey& k : keys) {
        // The first entry of a column settles its value for all entries of that column. If the
        // opener hands two spellings that disagree, the entry's own key wins, then the column's
        // name, then the camelCase form.
        if (handedValue.contains(k.column)) continue;
        // The camelCase form finds spellings the table does not list: a handed "peerRemark" gives
        // the missing "peer_remark".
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
        // The mark is left out of the answer, not set to false, so the stored one is not taken for
        // an announcement it does not belong to.
        if (otherAnnouncement && k.column == QLatin1String("announcement_read")) continue;
        // The opener's value goes before the row's, so that all spellings agree with what was
        // handed even when the row holds something else.
        if (const auto it = handedValue.constFind(k.column); it != handedValue.cend()) {
            out.insert(k.key, itemValueOfHanded(k, it.value()));
        } else {
            const auto at = row.constFind(k.column);
            out.insert(k.key, itemValue(k, at == row.cend() ? nullptr : &at.value()));
        }
    }
    return out;
}

// Reads the slots only, with the same itemValue rules as toConversationItem; a missing column
// still leaves its slot present, with its default or null.
ConversationItem toConversationListItem(const QVariantMap& row) {
    const auto& keys = slotKeys();
    ConversationItem item;
    for (int i = 0; i < ConversationItem::FieldCount; ++i) {
        const auto it = row.constFind(keys[i]->column);
        item.insert(ConversationItem::Field(i), itemValue(*keys[i], it == row.cend() ? nullptr : &it.value()));
    }
    return item;
}

namespace {

// The distinct columns of the slots, and each slot's index among them.
struct ItemColumnLayout {
    QStringList columns;
    std::array<int, ConversationItem::FieldCount> columnOf{};
    // Each slot's value when its column is null or missing.
    std::array<QVariant, ConversationItem::FieldCount> nullValue;
};

const ItemColumnLayout& itemColumnLayout() {
    static const ItemColumnLayout layout = [] {
        ItemColumnLayout l;
        const auto& keys = slotKeys();
        for (int i = 0; i < ConversationItem::FieldCount; ++i) {
            // A column is listed once even if several slots read it; they then share its index.
            qsizetype at = l.columns.indexOf(keys[i]->column);
            if (at < 0) {
                at = l.columns.size();
                l.columns.append(keys[i]->column);
            }
            l.columnOf[i] = static_cast<int>(at);
            l.nullValue[i] = itemValue(*keys[i], nullptr);
        }
        return l;
    }();
    return layout;
}

}  // namespace

// The order matters as much as the names: conversationListItemOfRow finds each column by its index
// in this list, so a statement must select them in this order.
const QStringList& conversationListColumns() { return itemColumnLayout().columns; }

// Two passes over the slots: the first looks at each cell's kind and counts the room needed, the
// second writes the values. The result has to equal toConversationListItem of the same row, so a
// change to itemValue may need its counterpart in the shortcuts here.
ConversationItem conversationListItemOfRow(const db::SqliteStatement& row) {
    using Kind = db::SqliteStatement::ColumnKind;
    using Field = ConversationItem::Field;
    const ItemColumnLayout& layout = itemColumnLayout();
    const auto& keys = slotKeys();
    // A row with fewer columns than the layout is read as if the remaining ones were null.
    const int columns = std::min(static_cast<int>(layout.columns.size()), row.columnCount());
    // Ten thousand rows are read at every load of the list: each slot's
    // value is made once, in place in the item's block. The kinds first,
    // for the block's size.
    std::array<std::optional<db::SqliteStatement::Cell>, ConversationItem::FieldCount> cells;
    std::array<Kind, ConversationItem::FieldCount> kinds;
    int room = 0;
    for (int i = 0; i < ConversationItem::FieldCount; ++i) {
        const int c = layout.columnOf[i];
        if (c < columns) cells[i] = row.cell(c);
        kinds[i] = cells[i] ? cells[i]->kind() : Kind::Null;
        // A null cell needs room only if its slot has a default: a null pinned still stores false,
        // a null last_message_time stores nothing.
        room += kinds[i] != Kind::Null || layout.nullValue[i].isValid();
    }
    ConversationItem::AllSlotsBuilder item(room);
    for (int i = 0; i < ConversationItem::FieldCount; ++i) {
        const Field f = Field(i);
        const ItemKey& k = *keys[i];
        const int c = layout.columnOf[i];
        if (kinds[i] == Kind::Null) {
            // Without a default the slot is simply not set; the builder has already marked it
            // present.
            if (layout.nullValue[i].isValid()) item.set(f, layout.nullValue[i]);
        } else if (kinds[i] == Kind::Integer && k.field == ItemField::integer) {
            item.set(f, cells[i]->toInt64());
        } else if (kinds[i] == Kind::Integer && k.field == ItemField::flag) {
            item.set(f, cells[i]->toInt64() == 1);
        } else if (kinds[i] == Kind::Text && k.field == ItemField::text) {
            item.set(f, cells[i]->toText());
        } else {
            // Another kind than the column's: the general way.
            QVariant value = row.column(c);
            // Announcements and cells of an unexpected kind, such as a number in a text column,
            // end up here and follow itemValue. Text fields pass through unchanged there, so their
            // value is moved instead of copied.
            QVariant slot = k.field == ItemField::text && !isNullValue(value) ? std::move(value) : itemValue(k, &value);
            if (slot.isValid()) item.set(f, std::move(slot));
        }
    }
    return item.finish();
}

// Pinning outweighs time: a pinned conversation with time 0 still comes before the newest unpinned
// one. 0 means a tie, not the same conversation.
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
        // The item's index in chats before sorting, by which it is fetched at the end.
        qsizetype at;
    };
    std::vector<Key> keys;
    keys.reserve(chats.size());
    // Ids are seen as views of the items' own texts (they outlive the set);
    // one of another kind is read as the text it stands for, kept aside
    // (a text's characters stay put as the vector grows).
    QSet<QStringView> seen;
    seen.reserve(chats.size());
    std::vector<QString> otherIds;
    for (qsizetype i = 0; i < chats.size(); ++i) {
        const ConversationItem& item = chats[i];
        const QVariant& value = item.value(ConversationItem::Id);
        QStringView id;
        if (value.typeId() == QMetaType::QString) {
            id = *static_cast<const QString*>(value.constData());
        } else if (QString text = toStringOrEmpty(value); !text.isEmpty()) {
            id = otherIds.emplace_back(std::move(text));
        }
        if (!id.isEmpty()) {
            if (seen.contains(id)) {
                // The first occurrence stays even if a later one is newer. Without a key the later
                // one is not carried over.
                continue;
            }
            seen.insert(id);
        }
        keys.push_back({isPinned(item), timeOf(item), i});
    }
    // Must order as compareConversations does. Being stable, it leaves ties in their former order.
    // Unpinned 5, pinned 3, unpinned 9 becomes 3, 9, 5.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.pinned != b.pinned) return a.pinned;
        return a.time > b.time;
    });
    QList<ConversationItem> kept;
    kept.reserve(static_cast<qsizetype>(keys.size()));
    // Each index occurs once among the keys, so no item is moved from twice.
    for (const Key& k : keys) kept.append(std::move(chats[k.at]));
    chats = std::move(kept);
}

// Expects the other conversations to be in order already, since it stops at the first place that
// fits.
int repositionConversation(QList<ConversationItem>& chats, int index) {
    if (index < 0 || index >= chats.size()) {
        return -1;
    }
    // Taken out first, so that it is not compared with itself and the index found is the one it
    // will have.
    ConversationItem moved = chats.takeAt(index);
    const bool pinned = isPinned(moved);
    const qint64 time = timeOf(moved);
    // The end of the list, kept when no other conversation has to come after the moved one.
    int at = static_cast<int>(chats.size());
    for (int j = 0; j < chats.size(); ++j) {
        const bool otherPinned = isPinned(chats[j]);
        // An unpinned item passes over all pinned ones. With 9, 7, 5 unpinned and the last changed
        // to 7, it stops before the old 7 and answers 1.
        if ((pinned && !otherPinned) || (pinned == otherPinned && time >= timeOf(chats[j]))) {
            at = j;
            break;
        }
    }
    chats.insert(at, std::move(moved));
    return at;
}

// The user's own remark goes before the name, and a fixed text stands in when both are empty, so
// the title is not empty.
QString conversationDisplayName(const ConversationItem& item) {
    auto nonEmpty = [&](ConversationItem::Field f) { return toStringOrEmpty(item.value(f)); };
    if (isGroupItem(item)) {
        if (const QString r = nonEmpty(ConversationItem::GroupRemark); !r.isEmpty()) return r;
        if (const QString n = nonEmpty(ConversationItem::GroupName); !n.isEmpty()) return n;
        return QStringLiteral("群聊");
    }
    if (const QString r = nonEmpty(ConversationItem::PeerRemark); !r.isEmpty()) return r;
    if (const QString n = nonEmpty(ConversationItem::PeerUserName); !n.isEmpty()) return n;
    return QStringLiteral("该会话");
}

// Null and undecodable values give an empty list too, so a caller that must tell them apart cannot
// use this.
QVariantList mentionListOf(const QVariant& value) { return decodeList(value).value_or(QVariantList()); }

bool hasMentions(const ConversationItem& item) {
    const auto list = decodeList(item.value(ConversationItem::MentionedSeqIds));
    // Counts entries without looking at them: a list of ["x"] has mentions, although
    // firstMentionedSeqId finds none in it.
    return list && !list->isEmpty();
}

std::optional<qint64> firstMentionedSeqId(const ConversationItem& item) {
    const auto list = decodeList(item.value(ConversationItem::MentionedSeqIds));
    if (!list || list->isEmpty()) {
        return std::nullopt;
    }
    QList<qint64> seqs;
    for (const QVariant& v : *list) {
        // Texts count when they are whole numbers after trimming. ["7", 5, "x", true] leaves 7 and
        // 5, so the answer is 5.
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
    // The smallest number, not the first in the list, which need not be sorted.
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
        // Any other kind is read as text and must parse as a JSON array; a plain number does not
        // and gives an empty list.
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
            // One entry that is no text voids the whole list: ["a", 1] gives no admins, not just
            // "a".
            return {};
        }
        out.append(v.toString());
    }
    return out;
}

QString conversationIdOf(const QVariantMap& map, const QString& fallback) {
    // The order is the precedence: a later key is read only when the earlier ones are missing or
    // empty.
    for (const char* key : {"conversationId", "convId", "conversation_id"}) {
        const QString v = toStringOrEmpty(map.value(QLatin1String(key)));
        if (!v.isEmpty()) {
            return v;
        }
    }
    return fallback;
}

int indexOfConversation(const QList<ConversationItem>& chats, const QString& id, bool alsoConversationId) {
    // Without this an empty id would match the first item that has no id, as a null reads as an
    // empty text.
    if (id.isEmpty()) {
        return -1;
    }
    // Every live event looks its conversation up here, over lists of ten
    // thousand: the id slot is compared in place, and the key beside the
    // slots only read from items that hold keys beside the slots.
    static const QString kConversationIdKey = QStringLiteral("conversationId");
    const auto sameId = [&id](const QVariant& v) {
        // Compares through a pointer into the variant, which avoids making a QString per item.
        if (v.metaType().id() == QMetaType::QString) return *static_cast<const QString*>(v.constData()) == id;
        return toStringOrEmpty(v) == id;
    };
    for (int i = 0; i < chats.size(); ++i) {
        const ConversationItem& item = chats[i];
        // The first match is answered. The second test also finds items that carry the id under
        // "conversationId", which has no slot and so lies among the extra keys.
        if (sameId(item.value(ConversationItem::Id)) ||
            (alsoConversationId && item.hasExtraKeys() && sameId(item.value(kConversationIdKey)))) {
            return i;
        }
    }
    return -1;
}

}  // namespace qv
