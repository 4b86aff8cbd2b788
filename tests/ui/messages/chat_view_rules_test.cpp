/*
 * Pins down the static rules that turn message and conversation maps into the texts and flags of a
 * chat view, mostly as tables of inputs and expected results. Each call stands alone, with no
 * fixture, no shared state and no order between the tests. Rows sit on the borders of a rule or
 * combine several conditions, so that precedence shows. Some rows repeat a case with snake_case
 * keys, since maps may come in either spelling. A mismatch prints the row's note or input, and the
 * loop goes on to the next row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "im/content/content_types.h"
#include "ui/messages/chat_view_rules.h"

namespace qv::ui {
namespace {

// Someone else's message has no mark, even if it failed. For an own one the order is failure,
// pending, the group's reader count, then read or sent. In a group the peer's flag is ignored:
// with readByPeer set and three readers the key is group_read_3.
TEST(ChatViewRulesTest, DeliveryMarksFollowTheirPrecedence) {
    struct Case {
        const char* note;
        bool isMe, readByPeer;
        qint64 seqId;
        bool isGroup;
        int readers;
        bool failed;
        const char* key;
    } cases[] = {
        {"failure beats the pending seq", true, false, PENDING_SEQ_ID, false, 0, true, "failed"},
        {"failure beats a group count", true, true, 12, true, 3, true, "failed"},
        {"pending", true, true, PENDING_SEQ_ID, true, 5, false, "sending"},
        {"group, nobody read", true, false, 12, true, 0, false, "group_read_0"},
        {"group, three read; never ticks", true, true, 12, true, 3, false, "group_read_3"},
        {"peer read", true, true, 12, false, 0, false, "read"},
        {"sent", true, false, 12, false, 0, false, "sent"},
        {"someone else's: time alone", false, true, 12, false, 0, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatViewRules::statusKey(c.isMe, c.readByPeer, c.seqId, c.isGroup, c.readers, c.failed),
                  QString::fromLatin1(c.key))
            << c.note;
    }
    // Zero and negative counts both give the unread text, so a bad count never appears as a
    // number.
    EXPECT_EQ(ChatViewRules::groupReadText(0), QStringLiteral("未读"));
    EXPECT_EQ(ChatViewRules::groupReadText(-1), QStringLiteral("未读"));
    EXPECT_EQ(ChatViewRules::groupReadText(3), QStringLiteral("已读 3 人"));
}

TEST(ChatViewRulesTest, FileSizesAndUploadPercentages) {
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of 1 MB,
    // so it stays in KB, where 1023.999 rounds to 1024.0. Bytes have no decimals, KB and MB one,
    // GB two. A negative size counts as 0.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {21474836480LL, "20.00 GB"},
        {-5, "0 B"},
    };
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(ChatViewRules::formatFileSize(bytes), QString::fromLatin1(text)) << bytes;
    }
    // Cut, not rounded: 0.999 gives 99, so 100 appears only when the upload is done. Finite values
    // are held between 0 and 100, but infinity gives 0 like NaN, not 100.
    const std::pair<double, int> percents[] = {
        {0.0, 0},
        {0.456, 45},
        {0.999, 99},
        {1.0, 100},
        {1.7, 100},
        {-0.2, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [progress, percent] : percents) {
        EXPECT_EQ(ChatViewRules::uploadPercent(progress), percent) << progress;
    }
}

TEST(ChatViewRulesTest, TheFileCardIsUploadingOnlyBelowOneAndTappableOtherwise) {
    // Unlike uploadPercent, the card does not clamp, so 1.5 shows as 150%. Only a finite number
    // counts as progress; a text or NaN falls back to the size. 1e300 times 100 fits no built-in
    // integer type, and the text stops at 9000000000000000.
    struct Case {
        const char* note;
        QVariant progress;  // invalid: absent
        qint64 size;
        bool hasProgress, uploading;
        const char* subtitle;
    } cases[] = {
        {"uploading", 0.456, 2048, true, true, "上传中... 45%"},
        {"just started", 0.0, 2048, true, true, "上传中... 0%"},
        {"exactly done: still shown, tappable", 1.0, 2048, true, false, "上传中... 100%"},
        {"not clamped", 1.5, 2048, true, false, "上传中... 150%"},
        {"no progress: the size", QVariant(), 1536, false, false, "1.5 KB"},
        {"no size in the content", QVariant(), 0, false, false, "0 B"},
        {"a text is no progress", QStringLiteral("0.5"), 10, false, false, "10 B"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 10, false, false, "10 B"},
        {"absurdly large, still a number", 1e300, 10, true, false, "上传中... 9000000000000000%"},
    };
    for (const Case& c : cases) {
        QVariantMap message{{"contentType", 4}};
        // Absent progress means the key is left out altogether, not set to an invalid value.
        if (c.progress.isValid()) message.insert("uploadProgress", c.progress);
        const QVariantMap card = ChatViewRules::fileCard(message, c.size);
        EXPECT_EQ(card.value("hasProgress").toBool(), c.hasProgress) << c.note;
        EXPECT_EQ(card.value("uploading").toBool(), c.uploading) << c.note;
        // Tappable is the exact opposite of uploading, so at 1.0 the file can be opened although
        // the progress text still shows.
        EXPECT_EQ(card.value("tappable").toBool(), !c.uploading) << c.note;
        EXPECT_EQ(card.value("subtitle").toString(), QString::fromUtf8(c.subtitle)) << c.note;
    }
    const QVariantMap content =
        ChatViewRules::fileContent({{"content", "{\"url\":\"https://f/a.pdf\",\"name\":\"a.pdf\"}"}});
    // The content has no size key, which reads as 0. Content that is not JSON gives an empty url
    // instead of an error.
    EXPECT_EQ(content.value("size").toLongLong(), 0);
    EXPECT_EQ(content.value("name"), "a.pdf");
    EXPECT_EQ(ChatViewRules::fileContent({{"content", "not json"}}).value("url"), "");
}

// A face out of range does not move to the nearest one: 7 becomes 1, not 6. The label uses the
// corrected face, so -3 is labelled as 1 too.
TEST(ChatViewRulesTest, DiceFacesOutsideOneToSixShowOne) {
    const std::pair<int, int> faces[] = {{1, 1}, {4, 4}, {6, 6}, {0, 1}, {7, 1}, {-3, 1}};
    for (const auto& [value, face] : faces) {
        EXPECT_EQ(ChatViewRules::diceFace(value), face) << value;
        EXPECT_EQ(ChatViewRules::diceLabel(value), QStringLiteral("骰子 %1 点").arg(face)) << value;
    }
}

// Types with a fixed label ignore the text, as the "{}" of the first row shows. Type 8 depends on
// its JSON, taken from content or text: a type of dice gives the dice label, anything else, even
// unreadable content, the sticker label. Other types, such as 6 and -2, and messages without a
// type show their own text, with markdown left raw. With no text the result is empty.
TEST(ChatViewRulesTest, QuotedMessagePreviewByContentType) {
    struct Case {
        QVariantMap message;
        const char* preview;
    } cases[] = {
        {{{"contentType", 1}, {"text", "{}"}}, "[图片]"},
        {{{"contentType", 2}}, "[语音]"},
        {{{"contentType", 3}}, "[视频]"},
        {{{"contentType", 4}}, "[文件]"},
        {{{"contentType", 5}}, "[通话]"},
        {{{"contentType", 8}, {"content", "{\"type\":\"dice\"}"}}, "[骰子]"},
        {{{"contentType", 8}, {"text", "{\"type\":\"dice\",\"value\":3}"}}, "[骰子]"},
        {{{"contentType", 8}, {"content", "{\"url\":\"https://s/x.gif\"}"}}, "[表情]"},
        {{{"contentType", 8}, {"content", "not json"}}, "[表情]"},
        {{{"contentType", 10}}, "[转账]"},
        {{{"contentType", 11}}, "[红包]"},
        {{{"contentType", 12}}, "[钱包通知]"},
        {{{"contentType", 13}}, "[名片]"},
        {{{"contentType", 14}}, "[名片]"},
        {{{"contentType", 15}}, "[合并转发]"},
        {{{"contentType", 16}}, "[会议]"},
        {{{"contentType", 17}, {"text", "# raw *markdown*"}}, "# raw *markdown*"},
        {{{"text", "no type"}}, "no type"},
        {{{"contentType", 6}, {"content", "from content"}}, "from content"},
        {{{"contentType", -2}, {"text", "negative"}}, "negative"},
        {{{"contentType", 0}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatViewRules::replyPreviewText(c.message), QString::fromUtf8(c.preview)) << c.preview;
    }
}

// The pinned bar's line differs from the quote's in a merged history and
// in reading the content before the text.
TEST(ChatViewRulesTest, PinnedPreviews) {
    // The second row carries both keys with different values, as only such a row can show which is
    // read first. An empty map gives an empty line.
    struct Case {
        QVariantMap entry;
        const char* preview;
    } cases[] = {
        {{{"contentType", 15}}, "[聊天记录]"},
        {{{"contentType", 0}, {"content", "内容"}, {"text", "文本"}}, "内容"},
        {{{"text", "只有文本"}}, "只有文本"},
        {{{"contentType", 17}, {"content", "**md**"}}, "**md**"},
        {{{"contentType", 1}, {"content", "{}"}}, "[图片]"},
        {{{"contentType", 8}, {"content", "{\"type\":\"dice\",\"value\":2}"}}, "[骰子]"},
        {{{"contentType", 14}}, "[名片]"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatViewRules::pinnedPreviewText(c.entry), QString::fromUtf8(c.preview)) << c.preview;
    }
}

TEST(ChatViewRulesTest, QuotedSenderNames) {
    // u3 has an empty nickname and a snake_case display name, so it shows that an empty value is
    // passed over and that both spellings are read.
    const QVariantMap members{{"u2", QVariantMap{{"userId", "u2"}, {"myNickname", "群昵称"}, {"displayName", "小二"}}},
                              {"u3", QVariantMap{{"userId", "u3"}, {"myNickname", ""}, {"display_name", "三"}}}};
    // No peer id is given here, so sender p1 gets the remark because the conversation is of type
    // 0. The remark goes before the name.
    const QVariantMap peer{{"type", 0}, {"peerRemark", "备注"}, {"name", "名字"}};
    const QVariantMap group{{"type", 1}, {"name", "群名"}};
    // A sender name counts only if it is neither empty nor equal to the id; otherwise the members
    // and the conversation are asked. When they have nothing either, a senderName that is present
    // but empty is returned as it is, while a missing key gives the id u9.
    struct Case {
        const char* note;
        QVariantMap message;
        QVariantMap conversation;
        const char* name;
    } cases[] = {
        {"a real sender name", {{"senderId", "u9"}, {"senderName", "甲"}}, group, "甲"},
        {"name equal to the id: the member's nickname", {{"senderId", "u2"}, {"senderName", "u2"}}, group, "群昵称"},
        {"an empty nickname falls through", {{"senderId", "u3"}}, group, "三"},
        {"own message, empty name", {{"senderId", "me"}, {"senderName", ""}}, peer, "你"},
        {"the peer: remark", {{"senderId", "p1"}}, peer, "备注"},
        {"a group sender unknown to the members: the group's name", {{"senderId", "u9"}}, group, "群名"},
        {"nothing else: the empty name as given", {{"senderId", "u9"}, {"senderName", ""}}, {}, ""},
        {"nothing else, no name key: the id", {{"senderId", "u9"}}, {}, "u9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatViewRules::replySenderName(c.message, members, "me", c.conversation), QString::fromUtf8(c.name))
            << c.note;
    }
    // The members may also come as a list in their order.
    EXPECT_EQ(ChatViewRules::replySenderName({{"senderId", "u2"}}, QVariantList{members.value("u2")}, "me", group),
              QStringLiteral("群昵称"));
}

TEST(ChatViewRulesTest, OwnersAndAdminsOfAGroupMayMentionEverybody) {
    // The type must be 1 before owner or admins count at all. The admins must be a list: the plain
    // string "me" gives no rights although it equals the user's id.
    struct Case {
        const char* note;
        QVariantMap conversation;
        bool allowed;
    } cases[] = {
        {"owner", {{"type", 1}, {"ownerId", "me"}}, true},
        {"owner, snake case", {{"type", 1}, {"owner_id", "me"}}, true},
        {"admin", {{"type", 1}, {"ownerId", "o"}, {"adminIds", QVariantList{"a", "me"}}}, true},
        {"numeric admin ids of others", {{"type", 1}, {"admin_ids", QVariantList{7, 8}}}, false},
        {"admins not a list: only the owner counts", {{"type", 1}, {"adminIds", "me"}}, false},
        {"member", {{"type", 1}, {"ownerId", "o"}, {"adminIds", QVariantList{"a"}}}, false},
        {"not a group", {{"type", 0}, {"ownerId", "me"}}, false},
        {"no owner never matches", {{"type", 1}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatViewRules::isGroupOwnerOrAdmin(c.conversation, "me"), c.allowed) << c.note;
    }
    // Two empty ids are equal as text but do not make an owner. In the next check the number 7
    // matches the id "7", so admin ids are compared by their text.
    EXPECT_FALSE(ChatViewRules::isGroupOwnerOrAdmin({{"type", 1}, {"ownerId", ""}}, ""));
    EXPECT_TRUE(ChatViewRules::isGroupOwnerOrAdmin({{"type", 1}, {"admin_ids", QVariantList{7}}}, "7"));
}

TEST(ChatViewRulesTest, TheCounterShowsFrom4500AndTurnsRedAbove5000) {
    const struct {
        int length;
        bool visible, over;
    } cases[] = {{0, false, false}, {4499, false, false}, {4500, true, false}, {5000, true, false}, {5001, true, true}};
    // The text is filled in even while the counter is hidden, so visible alone decides whether it
    // shows.
    for (const auto& c : cases) {
        const QVariantMap counter = ChatViewRules::inputCounter(c.length);
        EXPECT_EQ(counter.value("visible").toBool(), c.visible) << c.length;
        EXPECT_EQ(counter.value("overLimit").toBool(), c.over) << c.length;
        EXPECT_EQ(counter.value("text").toString(), QStringLiteral("%1/5000").arg(c.length));
    }
    // The limit is the counter's: 5000 passes, 5001 does not. Five spaces and 4996 letters make
    // 5001 and are refused, although trimming would leave only 4996.
    EXPECT_TRUE(ChatViewRules::canSendOnEnter(QString(5000, u'x')));
    EXPECT_FALSE(ChatViewRules::canSendOnEnter(QString(5001, u'x')));
    // Length before trimming, emptiness after.
    EXPECT_FALSE(ChatViewRules::canSendOnEnter(QStringLiteral("     ") + QString(4996, u'x')));
    EXPECT_FALSE(ChatViewRules::canSendOnEnter(QStringLiteral(" \n\t ")));
}

}  // namespace
}  // namespace qv::ui
