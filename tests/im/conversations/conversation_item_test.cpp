/*
 * Checks conversation list items from three sides: how a list is ordered, how a stored row becomes
 * an item, and how an item behaves as a key/value container. The ordering tests build small lists
 * through two local helpers and compare the ids left after sorting or moving. The reader and row
 * tests feed hand-written maps to free functions and pin down their defaults, fallbacks and
 * accepted formats. The last tests run an item beside a plain QVariantMap, so the map's behaviour
 * is the reference. Each test builds its own data, needs no store or connection, and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "im/conversations/conversation_item.h"

namespace qv {
namespace {

// With a null time the key lastMessageTime is still present and holds a null value, so the
// ordering tests cover a null time rather than an absent key. The pinned flag is written in both
// cases, true or false.
ConversationItem item(const QString& id, QVariant time, bool pinned = false) {
    return ConversationItem{{"id", id}, {"lastMessageTime", time}, {"pinned", pinned}};
}

// Reduces a list to its ids in list order, so one comparison checks the whole order and a failure
// prints both sequences. An item without an id shows up as an empty string.
QStringList ids(const QList<ConversationItem>& chats) {
    QStringList out;
    for (const auto& c : chats) out.append(c.value("id").toString());
    return out;
}

// Pinning outranks time: pinOld at 5 stays ahead of new at 30. Within each group the newer time
// leads, and a null time sorts like 0: pinNoTime falls below pinOld (5), and noTime falls below
// old (10).
TEST(ConversationOrder, PinnedFirstThenNewestMissingTimeCountsAsZero) {
    QList<ConversationItem> chats{item("old", 10),          item("pinNoTime", QVariant(), true),
                                  item("new", 30),          item("pinOld", 5, true),
                                  item("pinNew", 50, true), item("noTime", QVariant())};
    sortConversations(chats);
    EXPECT_EQ(ids(chats), (QStringList{"pinNew", "pinOld", "pinNoTime", "new", "old", "noTime"}));
}

// Sorting also drops repeated ids, so five items become four. The survivor is the one that came
// first in the input, not the newest: "a" at time 10 stays and "a" at 99 goes. Items with an empty
// id, or with no id key, are not duplicates of each other, so those three all remain.
TEST(ConversationOrder, SortKeepsFirstOfDuplicateIdsAndEveryItemWithoutId) {
    ConversationItem first = item("a", 10);
    first.insert("marker", "first");
    ConversationItem second = item("a", 99);
    QList<ConversationItem> chats{first, item("", 1), second, item("", 2), ConversationItem{{"lastMessageTime", 3}}};
    sortConversations(chats);
    // An assertion rather than an expectation, because the next line indexes the list and must not
    // run on an empty one.
    ASSERT_EQ(chats.size(), 4);
    // The kept "a" has time 10 and leads the others at 3, 2 and 1. Had the later copy been kept,
    // it would lead too, but without the marker.
    EXPECT_EQ(chats[0].value("marker").toString(), "first");
}

TEST(ConversationOrder, RepositionStopsAtEqualTimeAndNeverAbovePinned) {
    // The rest of the list is already in order; just the item at the given index is out of place.
    // The function moves that one item and returns its new index.
    QList<ConversationItem> chats{item("p1", 100, true), item("p2", 50, true), item("u1", 40), item("u2", 30),
                                  item("moved", 0)};
    // At time 30 the item ties with u2. It moves up past u2 and stops below u1 at 40, so it goes
    // from index 4 to 3: on a tie, the item that was moved comes first.
    chats[4].insert("lastMessageTime", 30);
    EXPECT_EQ(repositionConversation(chats, 4), 3);
    EXPECT_EQ(ids(chats), (QStringList{"p1", "p2", "u1", "moved", "u2"}));

    chats[3].insert("lastMessageTime", 1000);  // newer than every pinned item
    // Index 2 is the first place after the two pinned items. Time 1000 beats p1 at 100 and p2 at
    // 50, yet an unpinned item does not pass them.
    EXPECT_EQ(repositionConversation(chats, 3), 2);
    EXPECT_EQ(ids(chats), (QStringList{"p1", "p2", "moved", "u1", "u2"}));

    // An index outside the five items gives -1, and the list keeps its size.
    EXPECT_EQ(repositionConversation(chats, 9), -1);
    EXPECT_EQ(chats.size(), 5);
}

// The value may be JSON text or a ready list; null, empty text, invalid JSON and a JSON object all
// count as no mentions.
TEST(ConversationItemReaders, Mentions) {
    struct Case {
        QVariant value;
        bool has;
        std::optional<qint64> first;
    };
    // The "first" mention is the smallest number, not the first element: [5,3] gives 3. A list may
    // mix texts and numbers. An element that is no number still counts as a mention, so the list
    // holding "x" reports mentions but yields no sequence id; callers must handle that pair of
    // answers.
    const QList<Case> cases{
        {QVariant(), false, std::nullopt},
        {QString("[]"), false, std::nullopt},
        {QString(""), false, std::nullopt},
        {QString("[5,3]"), true, 3},
        {QVariantList{QString("7"), 2}, true, 2},
        {QString("not json"), false, std::nullopt},
        {QString("{\"a\":1}"), false, std::nullopt},
        {QVariantList{}, false, std::nullopt},
        {QVariantList{QString("x")}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const ConversationItem i{{"mentionedSeqIds", c.value}};
        EXPECT_EQ(hasMentions(i), c.has) << c.value.toString().toStdString();
        EXPECT_EQ(firstMentionedSeqId(i), c.first) << c.value.toString().toStdString();
    }
}

// For type 1 the remark wins over the group name, and an empty or null value is passed over like
// an absent one until the fixed text is reached. Type 2 with no names gets a different fixed text.
// A peer's remark wins over the user name, and a map without a type is still named from the peer's
// fields.
TEST(ConversationItemReaders, DisplayNames) {
    EXPECT_EQ(conversationDisplayName({{"type", 1}, {"groupRemark", ""}, {"groupName", QVariant()}}), "群聊");
    EXPECT_EQ(conversationDisplayName({{"type", 1}, {"groupRemark", "mine"}, {"groupName", "G"}}), "mine");
    EXPECT_EQ(conversationDisplayName({{"type", 1}, {"groupName", "G"}}), "G");
    EXPECT_EQ(conversationDisplayName({{"type", 2}}), "该会话");
    EXPECT_EQ(conversationDisplayName({{"type", 0}, {"peer_remark", "R"}, {"peerUserName", "N"}}), "R");
    EXPECT_EQ(conversationDisplayName({{"peerUserName", "N"}}), "N");
}

TEST(ConversationItemReaders, AdminIds) {
    EXPECT_EQ(parseAdminIds(QString("[\"1\",\"2\"]")), (QStringList{"1", "2"}));
    // Only a JSON array of strings yields ids; numbers are not converted, so [1,2] gives an empty
    // list rather than "1" and "2". An object, empty text and null give an empty list as well.
    EXPECT_TRUE(parseAdminIds(QString("[1,2]")).isEmpty());
    EXPECT_TRUE(parseAdminIds(QString("{\"a\":\"1\"}")).isEmpty());
    EXPECT_TRUE(parseAdminIds(QString("")).isEmpty());
    EXPECT_TRUE(parseAdminIds(QVariant()).isEmpty());
}

TEST(ConversationItemFromRow, DefaultsAndStoredFlags) {
    // A sparse row: most columns are absent and unread_count is present but null, so the checks
    // below show which defaults are filled in.
    const ConversationItem i =
        toConversationItem({{"id", "c1"}, {"pinned", 1}, {"muted", 2}, {"unread_count", QVariant()}});
    EXPECT_TRUE(i.value("searchable").toBool());
    EXPECT_TRUE(i.value("historyVisible").toBool());
    // The same column feeds two keys: historyVisible as a bool and history_visible as a number.
    // Both must receive the default 1.
    EXPECT_EQ(i.value("history_visible").toInt(), 1);
    EXPECT_EQ(i.value("addFriendMode").toInt(), 1);
    EXPECT_EQ(i.value("add_friend_mode").toInt(), 1);
    EXPECT_EQ(i.value("unreadCount").toInt(), 0);
    EXPECT_EQ(i.value("announcement").toString(), "");
    EXPECT_TRUE(i.value("pinned").toBool());
    EXPECT_FALSE(i.value("muted").toBool());  // a stored flag is set only by 1
    // The time gets no default and stays invalid; the ordering treats such a time as 0.
    EXPECT_FALSE(i.value("lastMessageTime").isValid());

    // A stored 0 must win over the default of 1, otherwise a setting that was switched off would
    // come back on.
    const ConversationItem off = toConversationItem({{"id", "c2"}, {"searchable", 0}, {"history_visible", 0}});
    EXPECT_FALSE(off.value("searchable").toBool());
    EXPECT_EQ(off.value("history_visible").toInt(), 0);
}

// Every key from its own column: a row whose columns all hold distinct
// values (and columns the item does not read) gives the 43 keys.
TEST(ConversationItemFromRow, EachKeyReadsItsColumn) {
    // The row has 35 columns. The last-read positions and the pinned messages (read_seq_id,
    // peer_read_seq_id, pinned_messages_json) have no key in the item. The other 32 give one key
    // each, and 11 of them a second spelling: 32 + 11 = 43. searchable and history_visible are 0
    // here because their default is 1, so a key that ignored its column would show.
    const QVariantMap row{{"id", "c9"},
                          {"type", 1},
                          {"peer_user_id", "u2"},
                          {"peer_user_name", "Pat"},
                          {"peer_user_avatar", "a.png"},
                          {"last_message_time", 1234},
                          {"last_message_content", "hello"},
                          {"last_message_content_type", 3},
                          {"last_message_sender_name", "Sam"},
                          {"server_max_seq_id", 88},
                          {"unread_count", 5},
                          {"group_name", "Team"},
                          {"group_avatar", "g.png"},
                          {"group_remark", "Mine"},
                          {"mentioned_seq_ids", "[4]"},
                          {"pinned", 1},
                          {"muted", 1},
                          {"peer_remark", "Patty"},
                          {"saved_to_contacts", 1},
                          {"owner_id", "u7"},
                          {"member_count", 12},
                          {"mute_all", 1},
                          {"block_links", 1},
                          {"announcement", "rules"},
                          {"announcement_read", 1},
                          {"my_nickname", "me!"},
                          {"draft", "half"},
                          {"add_friend_mode", 2},
                          {"join_mode", 3},
                          {"searchable", 0},
                          {"history_visible", 0},
                          {"admin_ids", R"(["u7","u8"])"},
                          {"read_seq_id", 77},
                          {"pinned_messages_json", "[]"},
                          {"peer_read_seq_id", 9}};
    const ConversationItem i = toConversationItem(row);
    // Where a flag has two spellings, the camel-case key holds a bool and the underscore key the
    // stored number. The mentions stay as JSON text, while the admin ids are already parsed into a
    // list.
    const std::vector<std::pair<const char*, QVariant>> expected{{"id", "c9"},
                                                                 {"type", 1},
                                                                 {"peerUserId", "u2"},
                                                                 {"peerUserName", "Pat"},
                                                                 {"peerUserAvatar", "a.png"},
                                                                 {"lastMessageTime", 1234},
                                                                 {"lastMessageContent", "hello"},
                                                                 {"lastMessageContentType", 3},
                                                                 {"lastMessageSenderName", "Sam"},
                                                                 {"serverMaxSeqId", 88},
                                                                 {"server_max_seq_id", 88},
                                                                 {"unreadCount", 5},
                                                                 {"groupName", "Team"},
                                                                 {"groupAvatar", "g.png"},
                                                                 {"groupRemark", "Mine"},
                                                                 {"group_remark", "Mine"},
                                                                 {"mentionedSeqIds", "[4]"},
                                                                 {"pinned", true},
                                                                 {"muted", true},
                                                                 {"peer_remark", "Patty"},
                                                                 {"savedToContacts", true},
                                                                 {"saved_to_contacts", 1},
                                                                 {"ownerId", "u7"},
                                                                 {"owner_id", "u7"},
                                                                 {"memberCount", 12},
                                                                 {"member_count", 12},
                                                                 {"muteAll", true},
                                                                 {"mute_all", 1},
                                                                 {"blockLinks", true},
                                                                 {"block_links", 1},
                                                                 {"announcement", "rules"},
                                                                 {"announcementRead", true},
                                                                 {"myNickname", "me!"},
                                                                 {"my_nickname", "me!"},
                                                                 {"draft", "half"},
                                                                 {"addFriendMode", 2},
                                                                 {"add_friend_mode", 2},
                                                                 {"joinMode", 3},
                                                                 {"join_mode", 3},
                                                                 {"searchable", false},
                                                                 {"historyVisible", false},
                                                                 {"history_visible", 0},
                                                                 {"adminIds", QStringList{"u7", "u8"}}};
    ASSERT_EQ(expected.size(), 43u);
    // An equal size together with the contains check on each expected key means the item has no
    // further keys.
    EXPECT_EQ(i.size(), 43);
    for (const auto& [key, value] : expected) {
        EXPECT_TRUE(i.contains(key)) << key;
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList) {
            EXPECT_EQ(i.value(key), value) << key;
        } else if (value.typeId() == QMetaType::Bool) {
            // The type is checked before the value, because toBool would also accept a plain
            // number 1.
            EXPECT_EQ(i.value(key).typeId(), QMetaType::Bool) << key;
            EXPECT_EQ(i.value(key).toBool(), value.toBool()) << key;
        } else {
            // Numbers are compared by value, so the test does not fix which integer type the item
            // stores.
            EXPECT_EQ(i.value(key).toLongLong(), value.toLongLong()) << key;
        }
    }
}

// An empty conversationId is skipped in favour of convId, a numeric id is returned as text ("12"),
// and the caller's default is used when no key is there.
TEST(ConversationItemReaders, ConversationIdOf) {
    EXPECT_EQ(conversationIdOf({{"conversationId", ""}, {"convId", "b"}}), "b");
    EXPECT_EQ(conversationIdOf({{"conversation_id", 12}}), "12");
    EXPECT_EQ(conversationIdOf({}, "dflt"), "dflt");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The item reads and writes like a map: the same steps applied to a plain
// map and to an item leave both with the same keys and values, whether the
// key has a slot or not, and whether its value is null or absent.
TEST(ConversationItemAsMap, FollowsAMapThroughTheSameSteps) {
    // Index means assignment through operator[], which creates an absent key before the value is
    // written; Insert and Remove call the methods of those names.
    enum Op { Insert, Remove, Index };
    struct Step {
        Op op;
        const char* key;
        QVariant value;
    };
    // The order matters, since both containers carry their state from step to step. The steps
    // cover overwriting a key, removing one that was never there, and "Announcement", which
    // differs from "announcement" only in case and must remain a key of its own.
    const std::vector<Step> steps{
        {Insert, "id", "c1"},
        {Insert, "lastMessageTime", QVariant()},  // present, null
        {Insert, "conversationId", "c1"},         // a key without a slot
        {Insert, "peer_user_name", "Pat"},
        {Insert, "adminIds", QStringList{"u1"}},
        {Insert, "id", "c2"},
        {Remove, "lastMessageTime", {}},
        {Remove, "conversationId", {}},
        {Remove, "missing", {}},
        {Index, "unreadCount", 3},
        {Index, "zzz", 1},
        {Index, "Announcement", "not the slot's key"},
        {Insert, "announcement", ""},
        // Slots given values out of their order, a value made null and
        // given again, a null made through the index: only slots with a
        // value take room in the block, so each of these moves the others.
        {Insert, "draft", "later"},
        {Insert, "type", 1},
        {Insert, "peerUserAvatar", "a.png"},
        {Insert, "type", QVariant()},
        {Index, "type", 0},
        {Insert, "peerUserAvatar", QVariant()},
        {Index, "muted", QVariant()},
        {Insert, "muted", true},
        {Remove, "draft", {}},
        {Remove, "peerUserAvatar", {}},
    };
    QVariantMap map;
    ConversationItem item;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        switch (s.op) {
            case Insert:
                map.insert(s.key, s.value);
                item.insert(s.key, s.value);
                break;
            case Remove:
                map.remove(s.key);
                item.remove(s.key);
                break;
            case Index:
                map[s.key] = s.value;
                item[s.key] = s.value;
                break;
        }
        // Names the step index in any failure below; without it, a failed comparison in the loop
        // would not tell which step broke the match.
        SCOPED_TRACE(i);
        EXPECT_EQ(item.toMap(), map);
        EXPECT_EQ(QVariantMap(item).keys(), map.keys());
        // A QVariantMap lists its keys in sorted order, so the item must do the same wherever it
        // keeps each value.
        EXPECT_EQ(item.keys(), map.keys());
        EXPECT_EQ(item.size(), map.size());
        // Looks up the keys of all steps, including those not yet inserted or already removed, so
        // absent keys are compared after each step too.
        for (const Step& other : steps) {
            EXPECT_EQ(item.contains(other.key), map.contains(other.key)) << other.key;
            EXPECT_EQ(item.value(other.key), map.value(other.key)) << other.key;
            // The fallback is for absent keys only: a key present with a null value must return
            // that null, as the map does.
            EXPECT_EQ(item.value(other.key, "fallback"), map.value(other.key, "fallback")) << other.key;
        }
        // An item built afresh from the map must equal the one that went through all the steps, so
        // equality may not depend on the history of inserts and removals.
        EXPECT_EQ(ConversationItem(map), item);
    }
}

TEST(ConversationItemAsMap, CopiesAndEquality) {
    const ConversationItem original{{"id", "a"}, {"lastMessageTime", 5}, {"extra", 1}};
    ConversationItem copy = original;
    EXPECT_EQ(copy, original);
    // One change goes to a key with a slot and one to a key outside the set built from a row, so
    // both kinds of value are shown to be independent of the original.
    copy.insert("lastMessageTime", 6);
    copy.insert("extra", 2);
    EXPECT_EQ(original.value("lastMessageTime").toInt(), 5);  // a change of a copy leaves the original
    EXPECT_EQ(original.value("extra").toInt(), 1);
    EXPECT_NE(copy, original);

    // A null value is not an absent key; an empty item equals a new one.
    EXPECT_NE((ConversationItem{{"id", "a"}, {"draft", QVariant()}}), (ConversationItem{{"id", "a"}}));
    EXPECT_NE((ConversationItem{{"id", "a"}, {"other", QVariant()}}), (ConversationItem{{"id", "a"}}));
    // A null made by the index equals a null inserted.
    ConversationItem indexed{{"id", "a"}};
    // Reading through operator[] is enough to create the key with a null value, as in a
    // QVariantMap.
    indexed["draft"];
    EXPECT_EQ(indexed, (ConversationItem{{"id", "a"}, {"draft", QVariant()}}));
    ConversationItem emptied{{"id", "a"}};
    emptied.remove("id");
    EXPECT_TRUE(emptied.isEmpty());
    EXPECT_EQ(emptied, ConversationItem());
    // Lookup by field, without a key text, on an item that holds no values at all: it must report
    // the field as absent and return an invalid value.
    EXPECT_FALSE(ConversationItem().contains(ConversationItem::Id));
    EXPECT_FALSE(ConversationItem().value(ConversationItem::Id).isValid());
}

// Goes through the fields from 0 up to FieldCount, which is the end mark and not a field. Turning
// a field into its key and back must return the same field, and the set shows that no two fields
// share a key.
TEST(ConversationItemAsMap, EveryFieldHasItsOwnKey) {
    QSet<QString> keys;
    for (int f = 0; f < ConversationItem::FieldCount; ++f) {
        const QString& key = ConversationItem::keyOf(ConversationItem::Field(f));
        EXPECT_EQ(ConversationItem::fieldOf(key), ConversationItem::Field(f)) << key.toStdString();
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), ConversationItem::FieldCount);
    // A key without a slot has no field; the answer is an empty optional, not some default field.
    EXPECT_EQ(ConversationItem::fieldOf(u"conversationId"), std::nullopt);
}

}  // namespace
}  // namespace qv
