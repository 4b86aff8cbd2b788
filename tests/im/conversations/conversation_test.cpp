/*
 * Checks how conversation records are ordered and how they are read from database rows. The
 * ordering tests build small lists with item(), let sortConversations or repositionConversation
 * change them in place, and compare the id sequence from ids(). The reading tests hand a column
 * map to the readers and look at the record, its derived answers and its map form. The map from
 * toMap() must agree with conversationMapOfRow for the same row, so two tests loop over both. Rows
 * are plain QVariantMaps, and no database is opened.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "im/conversations/conversation.h"

namespace qv {
namespace {

// The time is optional so that a conversation without a last message time can be told from one
// with time 0. Fields not set here keep the record's own defaults.
Conversation item(const QString& id, std::optional<qint64> time, bool pinned = false) {
    Conversation c;
    c.id = id;
    c.lastMessageTime = time;
    c.pinned = pinned;
    return c;
}

QStringList ids(const ConversationList& chats) {
    QStringList out;
    for (const auto& c : chats) out.append(c.id);
    return out;
}

TEST(ConversationOrder, PinnedFirstThenNewestMissingTimeCountsAsZero) {
    // The input mixes both groups out of order. The pin is compared before the time, so the pinned
    // 5 stands above the unpinned 30. Within each group a missing time sorts below the small times
    // 5 and 10.
    ConversationList chats{item("old", 10),          item("pinNoTime", std::nullopt, true),
                           item("new", 30),          item("pinOld", 5, true),
                           item("pinNew", 50, true), item("noTime", std::nullopt)};
    sortConversations(chats);
    EXPECT_EQ(ids(chats), (QStringList{"pinNew", "pinOld", "pinNoTime", "new", "old", "noTime"}));
}

TEST(ConversationOrder, SortKeepsFirstOfDuplicateIdsAndEveryItemWithoutId) {
    Conversation first = item("a", 10);
    first.draft = "first";
    Conversation second = item("a", 99);
    // Empty and null ids are not duplicates of each other, so of these five entries just the
    // second "a" goes and four stay.
    ConversationList chats{first, item("", 1), second, item("", 2), item(QString(), 3)};
    sortConversations(chats);
    ASSERT_EQ(chats.size(), 4);
    // The size would be 4 whichever copy survived. With the 99 dropped, 10 is the highest time
    // left, so the kept copy is at index 0 and its draft tells which one it is.
    EXPECT_EQ(chats[0].draft, "first");
}

TEST(ConversationOrder, RepositionStopsAtEqualTimeAndNeverAbovePinned) {
    ConversationList chats{item("p1", 100, true), item("p2", 50, true), item("u1", 40), item("u2", 30),
                           item("moved", 0)};
    // The new time is stored in the item before the call, since the function is given just the
    // list and an index. With 30 the item passes u2, whose time is equal, and stops below u1 at
    // 40, so it moves from index 4 to 3.
    chats[4].lastMessageTime = 30;
    EXPECT_EQ(repositionConversation(chats, 4), 3);
    EXPECT_EQ(ids(chats), (QStringList{"p1", "p2", "u1", "moved", "u2"}));

    chats[3].lastMessageTime = 1000;  // newer than every pinned item
    // Index 2 is the first place after the two pinned items. The time 1000 beats their 100 and 50,
    // but crossing them would break the order that sortConversations sets up.
    EXPECT_EQ(repositionConversation(chats, 3), 2);
    EXPECT_EQ(ids(chats), (QStringList{"p1", "p2", "moved", "u1", "u2"}));

    EXPECT_EQ(repositionConversation(chats, 9), -1);
    EXPECT_EQ(chats.size(), 5);
}

TEST(ConversationReaders, Mentions) {
    struct Case {
        QVariant value;
        bool has;
        std::optional<qint64> first;
    };
    // The column may hold JSON text or a ready list, and text that is not a JSON array counts as
    // no mentions. [5,3] gives 3, so the smallest id is taken and not the first in the list. A
    // list holding just "x" still has mentions, because an entry is there, but no first id,
    // because "x" is not a number.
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
        const Conversation i = readConversationRow({{"mentioned_seq_ids", c.value}});
        EXPECT_EQ(i.hasMentions(), c.has) << c.value.toString().toStdString();
        EXPECT_EQ(i.firstMentionedSeqId(), c.first) << c.value.toString().toStdString();
    }
}

TEST(ConversationReaders, DisplayNames) {
    const auto nameOf = [](const QVariantMap& row) { return readConversationRow(row).displayName(); };
    // For type 1 the remark comes first, then the group name, then a fixed word. An empty text and
    // a null are both passed over, so this row ends at the fixed word.
    EXPECT_EQ(nameOf({{"type", 1}, {"group_remark", ""}, {"group_name", QVariant()}}), "群聊");
    EXPECT_EQ(nameOf({{"type", 1}, {"group_remark", "mine"}, {"group_name", "G"}}), "mine");
    EXPECT_EQ(nameOf({{"type", 1}, {"group_name", "G"}}), "G");
    EXPECT_EQ(nameOf({{"type", 2}}), "该会话");
    EXPECT_EQ(nameOf({{"type", 0}, {"peer_remark", "R"}, {"peer_user_name", "N"}}), "R");
    // A row without a type is named like one of type 0.
    EXPECT_EQ(nameOf({{"peer_user_name", "N"}}), "N");
}

TEST(ConversationReaders, AdminIds) {
    EXPECT_EQ(parseAdminIds(QString("[\"1\",\"2\"]")), (QStringList{"1", "2"}));
    // Numbers in the array are not turned into text, so this gives no ids, just as an object, an
    // empty text or a null does.
    EXPECT_TRUE(parseAdminIds(QString("[1,2]")).isEmpty());
    EXPECT_TRUE(parseAdminIds(QString("{\"a\":\"1\"}")).isEmpty());
    EXPECT_TRUE(parseAdminIds(QString("")).isEmpty());
    EXPECT_TRUE(parseAdminIds(QVariant()).isEmpty());
}

// The record and the map the chat page holds, of the same row.
TEST(ConversationFromRow, DefaultsAndStoredFlags) {
    const QVariantMap row{{"id", "c1"}, {"pinned", 1}, {"muted", 2}, {"unread_count", QVariant()}};
    for (const QVariantMap& i : {conversationMapOfRow(row), readConversationRow(row).toMap()}) {
        EXPECT_TRUE(i.value("searchable").toBool());
        EXPECT_TRUE(i.value("historyVisible").toBool());
        EXPECT_EQ(i.value("history_visible").toInt(), 1);
        EXPECT_EQ(i.value("addFriendMode").toInt(), 1);
        EXPECT_EQ(i.value("add_friend_mode").toInt(), 1);
        EXPECT_EQ(i.value("unreadCount").toInt(), 0);
        EXPECT_EQ(i.value("announcement").toString(), "");
        EXPECT_TRUE(i.value("pinned").toBool());
        EXPECT_FALSE(i.value("muted").toBool());  // a stored flag is set only by 1
        // An absent time must not turn into 0. QVariantMap::value gives an invalid QVariant for a
        // missing key as well as for a key holding an invalid value, so either form passes.
        EXPECT_FALSE(i.value("lastMessageTime").isValid());
    }
    const Conversation c = readConversationRow(row);
    EXPECT_EQ(c.searchable, true);
    EXPECT_EQ(c.addFriendMode, 1);
    EXPECT_FALSE(c.muted);
    EXPECT_EQ(c.lastMessageTime, std::nullopt);

    // For these columns absent means on and a stored 0 means off, so the 0 has to win over the
    // default of 1.
    const QVariantMap offRow{{"id", "c2"}, {"searchable", 0}, {"history_visible", 0}};
    for (const QVariantMap& off : {conversationMapOfRow(offRow), readConversationRow(offRow).toMap()}) {
        EXPECT_FALSE(off.value("searchable").toBool());
        EXPECT_EQ(off.value("history_visible").toInt(), 0);
    }
}

// Every key from its own column: a row whose columns all hold distinct
// values (and columns the item does not read) gives the 43 keys.
TEST(ConversationFromRow, EachKeyReadsItsColumn) {
    // Of these 35 columns, read_seq_id, pinned_messages_json and peer_read_seq_id have no key in
    // the expected list. The two flags stored as 0 differ from their default, so a reader that
    // skipped them would be caught.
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
    // The 32 columns that are read give 43 keys because 11 of them appear twice, in camelCase and
    // in snake_case. Where a flag has both, the first is a bool and the second a number, as with
    // muteAll and mute_all. admin_ids leaves as a string list, while mentioned_seq_ids stays raw
    // text.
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
    // The chat page's map of the row, and the record's: the same keys.
    for (const QVariantMap& i : {conversationMapOfRow(row), readConversationRow(row).toMap()}) {
        // The size and the contains check below together make the key sets equal: an extra key
        // breaks the size, a missing one breaks contains.
        EXPECT_EQ(i.size(), 43);
        for (const auto& [key, value] : expected) {
            EXPECT_TRUE(i.contains(key)) << key;
            if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList) {
                EXPECT_EQ(i.value(key), value) << key;
            } else if (value.typeId() == QMetaType::Bool) {
                // The type is checked first because toBool() would also accept a stored number 1.
                EXPECT_EQ(i.value(key).typeId(), QMetaType::Bool) << key;
                EXPECT_EQ(i.value(key).toBool(), value.toBool()) << key;
            } else {
                EXPECT_EQ(i.value(key).toLongLong(), value.toLongLong()) << key;
            }
        }
    }
}

TEST(ConversationReaders, ConversationIdOf) {
    // An empty conversationId is no answer, so another spelling of the key is tried. A number
    // becomes text, and the caller's default is returned for a map without the keys.
    EXPECT_EQ(conversationIdOf({{"conversationId", ""}, {"convId", "b"}}), "b");
    EXPECT_EQ(conversationIdOf({{"conversation_id", 12}}), "12");
    EXPECT_EQ(conversationIdOf({}, "dflt"), "dflt");
}

}  // namespace
}  // namespace qv
