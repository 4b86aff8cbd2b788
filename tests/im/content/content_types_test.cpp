/*
 * Checks the functions that turn a message's type number and JSON content into what the chat
 * shows: one-line previews, reply quotes, recall and call texts, and the choice of bubble. Most
 * tests are tables of inputs with expected results, run by a loop or as a parameterized suite, so
 * a new rule is usually one more row. Many rows hold broken or incomplete JSON and expect a bare
 * label or plain text in return. Whether a meeting has ended comes from outside the message,
 * through a states object passed to the functions. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "im/content/content_types.h"
#include "support/fake_meeting_states.h"

namespace qv {
namespace {

// The texts are UTF-8 literals, turned into QString when the row runs. A null content and an empty
// one are separate inputs, although both must give the same preview.
struct PreviewCase {
    const char* content;  // nullptr: no content at all
    int type;
    const char* expected;
};

class PreviewTest : public ::testing::TestWithParam<PreviewCase> {
protected:
    // One meeting id is known as ended, so rows can set that knowledge against the status written
    // in the content.
    void SetUp() override { meetings.ended = {QStringLiteral("m-ended")}; }
    test::FakeMeetingStates meetings;
};

TEST_P(PreviewTest, PreviewOfContentAndType) {
    const PreviewCase& c = GetParam();
    const std::optional<QString> content =
        c.content ? std::optional<QString>(QString::fromUtf8(c.content)) : std::nullopt;
    // The null check in the failure message is needed because streaming a null char pointer is
    // undefined.
    EXPECT_EQ(messagePreviewText(content, c.type, meetings), QString::fromUtf8(c.expected))
        << "content=" << (c.content ? c.content : "(null)") << " type=" << c.type;
}

// The type number picks the rule and the content fills in the detail. Strictness differs by type:
// a file name of 12 is shown as "12", while a card name of 7 leaves the bare label. Numbers are
// cut, so callType 1.9 counts as 1 and means video. For type 0 and unlisted types the JSON keys
// decide, but only when the text begins with a brace: one leading space keeps it as plain text.
// Row names come from the index, so a row inserted early renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Rules, PreviewTest,
    ::testing::Values(
        // No content, whatever the type.
        PreviewCase{nullptr, 0, "暂无消息"}, PreviewCase{"", 1, "暂无消息"}, PreviewCase{"", 17, "暂无消息"},
        // Kinds with a bare label.
        PreviewCase{"{\"url\":\"https://a/b.jpg\"}", 1, "[图片]"}, PreviewCase{"garbage", 2, "[语音]"},
        PreviewCase{"x", 3, "[视频]"}, PreviewCase{"服务器维护", 6, "[系统通知]"},
        // Files.
        PreviewCase{"{\"url\":\"u\",\"name\":\"a.pdf\"}", 4, "[文件] a.pdf"},
        PreviewCase{"{\"name\":\"\"}", 4, "[文件] "}, PreviewCase{"{\"name\":12}", 4, "[文件] 12"},
        PreviewCase{"{\"url\":\"u\"}", 4, "[文件]"}, PreviewCase{"not json", 4, "[文件]"},
        // Call records.
        PreviewCase{"{\"callType\":1}", 5, "[视频通话]"}, PreviewCase{"{\"callType\":2}", 5, "[语音通话]"},
        PreviewCase{"{\"callType\":1.9}", 5, "[视频通话]"}, PreviewCase{"{}", 5, "[语音通话]"},
        PreviewCase{"call", 5, "[通话]"}, PreviewCase{"[1]", 5, "[通话]"},
        // Stickers and dice.
        PreviewCase{"{\"url\":\"https://s/1.png\"}", 8, "[表情]"}, PreviewCase{"{\"type\":\"dice\"}", 8, "[骰子]"},
        PreviewCase{"[{\"type\":\"dice\"}]", 8, "[表情]"},
        // Transfers: amounts shown through their text form.
        PreviewCase{"{\"amount\":\"12\"}", 10, "[转账] 12 积分"},
        PreviewCase{"{\"amount\":12,\"receiverName\":\"小明\"}", 10, "[转账] 转账给小明 12 积分"},
        PreviewCase{"{\"receiverName\":\"小明\"}", 10, "[转账]"}, PreviewCase{"oops", 10, "[转账]"},
        // Red packets.
        PreviewCase{"{\"greeting\":\"恭喜发财\"}", 11, "[红包] 恭喜发财"},
        PreviewCase{"{\"greeting\":\"\"}", 11, "[红包]"}, PreviewCase{"{", 11, "[红包]"},
        // Wallet notices: the fields must be texts.
        PreviewCase{"{\"title\":\"到账\",\"detail\":\"10\"}", 12, "[通知] 到账: 10"},
        PreviewCase{"{\"title\":\"到账\"}", 12, "[通知] 到账"}, PreviewCase{"{\"detail\":\"x\"}", 12, "[通知]"},
        PreviewCase{"{\"title\":5}", 12, "[通知]"},
        // Cards.
        PreviewCase{"{\"name\":\"张三\"}", 13, "[个人名片] 张三"}, PreviewCase{"{\"name\":7}", 13, "[个人名片]"},
        PreviewCase{"{\"name\":\"开发群\"}", 14, "[群聊名片] 开发群"}, PreviewCase{"x", 14, "[群聊名片]"},
        // Merged histories.
        PreviewCase{"{\"title\":\"群聊的聊天记录\"}", 15, "[聊天记录] 群聊的聊天记录"},
        PreviewCase{"{\"title\":[]}", 15, "[聊天记录]"},
        // Meetings: missing status counts as running; the ended set wins.
        PreviewCase{"{\"title\":\"周会\"}", 16, "[会议中] 周会"}, PreviewCase{"{}", 16, "[会议中]"},
        PreviewCase{"{\"title\":\"周会\",\"status\":\"ended\"}", 16, "[会议已结束] 周会"},
        PreviewCase{"{\"status\":\"active\",\"meetingId\":\"m-ended\"}", 16, "[会议已结束]"},
        PreviewCase{"{\"status\":\"active\",\"meetingId\":\"m-live\"}", 16, "[会议中]"},
        PreviewCase{"meeting", 16, "[会议]"}, PreviewCase{"{\"title\":1}", 16, "[会议]"},
        // Markdown: cut at 50 UTF-16 units.
        PreviewCase{"# 标题", 17, "[Markdown] # 标题"},
        // JSON sniffing of text and unlisted types.
        PreviewCase{"hello", 0, "hello"},
        PreviewCase{"{\"redPacketId\":\"r1\",\"greeting\":\"大吉\"}", 0, "[红包] 大吉"},
        PreviewCase{" {\"redPacketId\":\"r1\",\"greeting\":\"大吉\"}", 0,
                    " {\"redPacketId\":\"r1\",\"greeting\":\"大吉\"}"},
        PreviewCase{"{\"callType\":1}", 7, "[视频通话]"}, PreviewCase{"{\"callType\":\"x\"}", 9, "[语音通话]"},
        PreviewCase{"{\"title\":\"记录\",\"messages\":[]}", 0, "[聊天记录] 记录"},
        PreviewCase{"{\"title\":\"\",\"messages\":[]}", 0, "[聊天记录]"},
        PreviewCase{"{\"url\":\"u\",\"name\":\"n.zip\"}", 0, "[文件] n.zip"},
        PreviewCase{"{\"url\":\"u\"}", 0, "[图片]"},
        PreviewCase{"{\"transferId\":\"t\",\"amount\":5}", 0, "[转账] 5 积分"},
        PreviewCase{"{\"receiverName\":\"李四\"}", 0, "[转账]"},
        PreviewCase{"{\"notifType\":1,\"title\":\"提现\"}", 0, "[通知] 提现"},
        PreviewCase{"{\"notifType\":1,\"title\":3}", 0, "{\"notifType\":1,\"title\":3}"},
        PreviewCase{"{\"other\":1}", 99, "{\"other\":1}"}, PreviewCase{"{bad json", 0, "{bad json"},
        PreviewCase{"{\"a\":1}", -1, "{\"a\":1}"}),
    // Named by row: the default name prints the row's bytes, pointers
    // included, which differ from run to run.
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return "row" + std::to_string(info.index); });

// Shares the name of the fixture above but does not use it: TEST builds on plain ::testing::Test,
// and the parameterized suite is registered as Rules/PreviewTest.
TEST(PreviewTest, MarkdownIsCutAtFiftyUtf16Units) {
    NoMeetingStates meetings;
    const QString fifty(50, u'字');
    // Exactly 50 units pass whole and without dots; with one more unit the first 50 are kept and
    // "..." is added.
    EXPECT_EQ(messagePreviewText(fifty, 17, meetings), QStringLiteral("[Markdown] ") + fifty);
    EXPECT_EQ(messagePreviewText(fifty + u'x', 17, meetings),
              QStringLiteral("[Markdown] ") + fifty + QStringLiteral("..."));
    // An emoji is two units: 25 of them fill the 50.
    const QString emoji = QString::fromUtf8("😀").repeated(26);
    // 26 emoji make 52 units, so the cut at 50 keeps 25 of them and falls between two emoji, not
    // inside a surrogate pair.
    EXPECT_EQ(messagePreviewText(emoji, 17, meetings),
              QStringLiteral("[Markdown] ") + emoji.left(50) + QStringLiteral("..."));
}

TEST(HttpUrlTest, OnlyHttpAndHttpsWithAHost) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"https://example.com/a?b=1", true},
        {"HTTP://EXAMPLE.COM", true},
        {"http://127.0.0.1:8080/", true},
        {"ftp://example.com/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"quorvane://open?x=1", false},
        {"mailto:a@b.c", false},
        {"http://", false},
        {"http:foo", false},
        {"https://exa mple.com", false},
        {"http://[::1", false},
        {"", false},
        {"example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHttpUrl(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

// Extra keys such as value do no harm, but the content must be a JSON object in text form and
// "dice" is matched by exact case.
TEST(DiceContentTest, OnlyATextMapWithTypeDice) {
    EXPECT_TRUE(isDiceContent(QStringLiteral("{\"type\":\"dice\"}")));
    EXPECT_TRUE(isDiceContent(QStringLiteral("{\"type\":\"dice\",\"value\":4}")));
    EXPECT_FALSE(isDiceContent(QStringLiteral("[{\"type\":\"dice\"}]")));
    EXPECT_FALSE(isDiceContent(QStringLiteral("{\"type\":\"Dice\"}")));
    EXPECT_FALSE(isDiceContent(QStringLiteral("")));
    // A map that is already decoded does not count, even with the right key: only text is
    // examined.
    EXPECT_FALSE(isDiceContent(QVariant(QVariantMap{{"type", "dice"}})));
    EXPECT_FALSE(isDiceContent(QVariant()));
    // The sticker preview makes the same distinction: dice content gets the dice label, other
    // sticker content the general one.
    EXPECT_EQ(stickerPreviewText(QStringLiteral("{\"type\":\"dice\"}")), QStringLiteral("[骰子]"));
    EXPECT_EQ(stickerPreviewText(QStringLiteral("{\"url\":\"u\"}")), QStringLiteral("[表情]"));
}

// The silent flag is looked at first and wins even over the viewer's own message. Next comes isMe,
// which must be a real boolean. The sender's name appears only in a group and only when it is not
// empty; otherwise the text speaks of the other side.
TEST(RecallTextTest, ByViewerAndChat) {
    struct Case {
        QVariantMap message;
        bool group;
        const char* expected;
    } cases[] = {
        {{{"isSilentRecall", true}, {"isMe", true}}, false, "已无痕撤回"},
        {{{"isSilentRecall", true}}, true, "已无痕撤回"},
        {{{"isMe", true}}, true, "你撤回了一条消息"},
        {{{"isMe", "true"}, {"senderName", "小王"}}, false, "对方撤回了一条消息"},  // only exactly true counts
        {{{"senderName", "小王"}}, false, "对方撤回了一条消息"},
        {{{"senderName", "小王"}}, true, "\"小王\"撤回了一条消息"},
        {{{"senderName", ""}}, true, "对方撤回了一条消息"},
        {{}, true, "对方撤回了一条消息"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageRecallText(c.message, c.group), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(ReplyQuoteTextTest, ByQuotedContentType) {
    test::FakeMeetingStates meetings;
    meetings.ended = {QStringLiteral("gone")};
    struct Case {
        QVariant type;
        const char* content;
        const char* expected;
    } cases[] = {
        {1, "x", "[图片]"},
        {2, "x", "[语音]"},
        {3, "x", "[视频]"},
        {4, "x", "[文件]"},
        {5, "x", "[通话]"},
        {8, "{\"url\":\"u\"}", "[表情]"},
        {8, "{\"type\":\"dice\"}", "[骰子]"},
        {10, "x", "[转账]"},
        {11, "x", "[红包]"},
        {12, "x", "[钱包通知]"},
        {13, "x", "[名片]"},
        {14, "x", "[名片]"},
        {15, "x", "[合并转发]"},
        {16, "{}", "[会议已结束]"},
        {16, "{\"status\":\"active\"}", "[会议中]"},
        {16, "{\"status\":\"active\",\"meetingId\":\"gone\"}", "[会议已结束]"},
        {16, "{\"status\":\"active\",\"meetingId\":5}", "[会议已结束]"},
        {16, "not json", "[会议已结束]"},
        {3.7, "x", "[视频]"},
        {0, "原文", "原文"},
        {QVariant(), "原文", "原文"},
        {17, "**粗体**", "**粗体**"},
    };
    for (const Case& c : cases) {
        QVariantMap reply{{"content", QString::fromUtf8(c.content)}};
        // For the row with an invalid QVariant the key is left out altogether, which tests a reply
        // without any contentType.
        if (c.type.isValid()) reply.insert("contentType", c.type);
        EXPECT_EQ(replyQuoteText(reply, meetings), QString::fromUtf8(c.expected)) << c.expected;
    }
    // The name comes first, then the sender's id in text form, so 42 becomes "42"; with neither,
    // the result is empty.
    EXPECT_EQ(replyQuoteName({{"senderName", "甲"}, {"senderId", "1"}}), QStringLiteral("甲"));
    EXPECT_EQ(replyQuoteName({{"senderId", 42}}), QStringLiteral("42"));
    EXPECT_EQ(replyQuoteName({}), QString());
}

// Durations are shown as minutes and seconds without hours: 307 is 5 * 60 + 7 and gives 05:07,
// 3725 is 62 * 60 + 5 and gives 62:05. Fractions are dropped, so 59.9 shows 00:59. A zero or
// missing duration falls back to the plain ending text, as does an unknown reason. For rejected
// and cancelled calls isMe decides whose action the text describes.
TEST(CallRecordTest, StatusTexts) {
    struct Case {
        const char* content;
        bool isMe;
        const char* expected;
    } cases[] = {
        {"{\"reason\":\"completed\",\"duration\":307}", true, "通话时长 05:07"},
        {"{\"reason\":\"completed\",\"duration\":3725}", false, "通话时长 62:05"},
        {"{\"reason\":\"completed\",\"duration\":59}", false, "通话时长 00:59"},
        {"{\"reason\":\"completed\",\"duration\":59.9}", false, "通话时长 00:59"},
        {"{\"reason\":\"completed\",\"duration\":0}", true, "通话结束"},
        {"{\"reason\":\"completed\"}", true, "通话结束"},
        {"{\"reason\":\"rejected\"}", true, "对方已拒绝"},
        {"{\"reason\":\"rejected\"}", false, "已拒绝"},
        {"{\"reason\":\"cancelled\"}", true, "已取消"},
        {"{\"reason\":\"cancelled\"}", false, "对方已取消"},
        {"{\"reason\":\"busy\"}", true, "对方忙线中"},
        {"{\"reason\":\"timeout\"}", true, "未接听"},
        {"{\"reason\":\"target_offline\"}", false, "对方不在线"},
        {"{\"reason\":\"weird\"}", false, "通话结束"},
        {"{}", false, "通话结束"},
    };
    for (const Case& c : cases) {
        const auto record = parseCallRecord(QString::fromUtf8(c.content));
        // Stops the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(record) << c.content;
        EXPECT_EQ(callRecordStatusText(*record, c.isMe), QString::fromUtf8(c.expected)) << c.content;
    }
    EXPECT_TRUE(parseCallRecord(QStringLiteral("{\"callType\":1}"))->isVideo());
    EXPECT_FALSE(parseCallRecord(QStringLiteral("{\"callType\":2}"))->isVideo());
    // Wrong kinds draw nothing.
    for (const char* bad : {"not json", "[]", "{\"duration\":\"5\"}", "{\"reason\":3}", "{\"callType\":{}}"}) {
        // A known field of the wrong type rejects the whole record, while a missing one does not:
        // "{}" parses in the table above.
        EXPECT_FALSE(parseCallRecord(QString::fromUtf8(bad))) << bad;
    }
}

// Only 1 to 6 pass through unchanged. A missing value, which is what a die has until the server's
// copy arrives, shows 1 as well, so the result is always a face that can be drawn.
TEST(DiceFaceTest, OutOfRangeShowsOne) {
    const std::pair<std::optional<qint64>, int> cases[] = {
        {std::nullopt, 1}, {0, 1}, {-3, 1}, {1, 1}, {4, 4}, {6, 6}, {7, 1}, {9, 1}};
    for (const auto& [value, face] : cases) {
        EXPECT_EQ(diceFaceValue(value), face);
    }
}

// The note is what a failing row prints, since the message map itself would be hard to tell from
// its neighbours.
struct DispatchCase {
    QVariantMap message;
    BubbleKind kind;
    const char* note;
};

// The type proposes a bubble and the content must support it: a picture needs a text url, a file
// needs a name and, if it gives a size, a whole number. Otherwise the message is drawn as text.
// Types 2 and 5 keep their bubble even with unreadable content. The content may also come from
// text, as the second row shows. A type given as the text "1" works like the number, and 1e300,
// too large for an integer, is treated as unknown.
TEST(BubbleDispatchTest, ContentTypeToBubbleWithTextFallback) {
    // Shared by the rows with a quote. replyTo matters only for types without a bubble of their
    // own, such as 7, 9 and 18, and only when it is a map; pictures and markdown ignore it.
    const QVariantMap reply{{"messageId", "m1"}, {"content", "q"}};
    const DispatchCase cases[] = {
        {{{"contentType", 1}, {"content", "{\"url\":\"https://a/p.jpg\"}"}}, BubbleKind::image, "picture"},
        {{{"contentType", 1}, {"text", "{\"url\":\"https://a/p.jpg\"}"}}, BubbleKind::image, "picture from text"},
        {{{"contentType", 1}, {"content", "{\"width\":3}"}}, BubbleKind::text, "picture without url"},
        {{{"contentType", 1}, {"content", "{\"url\":5}"}}, BubbleKind::text, "picture url not text"},
        {{{"contentType", 1}, {"content", "{\"url\":\"u\"}"}, {"replyTo", reply}},
         BubbleKind::image,
         "picture with replyTo"},
        {{{"contentType", 2}, {"content", "%%% not json"}}, BubbleKind::voice, "voice never decoded"},
        {{{"contentType", 3}, {"content", "{\"url\":\"v.mp4\"}"}}, BubbleKind::video, "video"},
        {{{"contentType", 3}, {"content", "[]"}}, BubbleKind::text, "video list"},
        {{{"contentType", 4}, {"content", "{\"url\":\"u\",\"name\":\"n\",\"size\":10}"}}, BubbleKind::file, "file"},
        {{{"contentType", 4}, {"content", "{\"url\":\"u\",\"name\":\"n\"}"}}, BubbleKind::file, "file no size"},
        {{{"contentType", 4}, {"content", "{\"url\":\"u\",\"name\":\"n\",\"size\":1.5}"}},
         BubbleKind::text,
         "file real size"},
        {{{"contentType", 4}, {"content", "{\"url\":\"u\",\"size\":1}"}}, BubbleKind::text, "file no name"},
        {{{"contentType", 5}, {"content", "junk"}}, BubbleKind::callRecord, "call record"},
        {{{"contentType", 8}, {"content", "{\"type\":\"dice\"}"}}, BubbleKind::dice, "dice"},
        {{{"contentType", 8}, {"content", "{\"url\":\"s.png\"}"}}, BubbleKind::sticker, "sticker"},
        {{{"contentType", 8}, {"content", "{\"type\":\"other\"}"}}, BubbleKind::text, "type 8 neither"},
        {{{"contentType", 10}}, BubbleKind::transfer, "transfer"},
        {{{"contentType", 11}}, BubbleKind::redPacket, "red packet"},
        {{{"contentType", 12}}, BubbleKind::walletNotice, "wallet notice"},
        {{{"contentType", 13}}, BubbleKind::card, "personal card"},
        {{{"contentType", 14}}, BubbleKind::card, "group card"},
        {{{"contentType", 15}}, BubbleKind::mergedHistory, "merged history"},
        {{{"contentType", 16}}, BubbleKind::meeting, "meeting"},
        {{{"contentType", 17}, {"text", "plain"}, {"replyTo", reply}}, BubbleKind::markdown, "markdown never quotes"},
        {{{"contentType", 7}, {"replyTo", reply}}, BubbleKind::replyQuote, "type 7 reply"},
        {{{"contentType", 9}, {"replyTo", reply}}, BubbleKind::replyQuote, "type 9 reply"},
        {{{"contentType", 18}, {"replyTo", reply}}, BubbleKind::replyQuote, "type 18 reply"},
        {{{"contentType", 0}, {"replyTo", "not a map"}}, BubbleKind::text, "replyTo not a map"},
        {{{"text", "hi"}}, BubbleKind::text, "missing type"},
        {{{"contentType", "1"}, {"content", "{\"url\":\"u\"}"}}, BubbleKind::image, "numeric text type"},
        {{{"contentType", 1e300}, {"content", "{\"url\":\"u\"}"}}, BubbleKind::text, "huge type"},
    };
    for (const DispatchCase& c : cases) {
        // Comparing names instead of enum values makes a failure print the readable kind.
        EXPECT_EQ(bubbleKindName(chooseMessageBubble(c.message).kind), bubbleKindName(c.kind)) << c.note;
    }
}

TEST(BubbleDispatchTest, CarriesWhatTheBubbleNeeds) {
    // The choice also hands over the decoded fields, here the file's url, name and size, along
    // with the kind.
    const auto file = chooseMessageBubble(
        {{"contentType", 4}, {"content", "{\"url\":\"https://f/a.pdf\",\"name\":\"a.pdf\",\"size\":2048}"}});
    EXPECT_EQ(file.url, QStringLiteral("https://f/a.pdf"));
    EXPECT_EQ(file.name, QStringLiteral("a.pdf"));
    EXPECT_EQ(file.size, 2048);
    // The optimistic copy has no value; the stored one carries it.
    EXPECT_FALSE(chooseMessageBubble({{"contentType", 8}, {"content", "{\"type\":\"dice\"}"}}).diceValue);
    // A fractional value is cut, 5.8 to 5. A value given as text or too large for an integer
    // leaves diceValue empty, yet the choice itself still succeeds.
    EXPECT_EQ(chooseMessageBubble({{"contentType", 8}, {"content", "{\"type\":\"dice\",\"value\":5.8}"}}).diceValue, 5);
    EXPECT_FALSE(
        chooseMessageBubble({{"contentType", 8}, {"content", "{\"type\":\"dice\",\"value\":\"3\"}"}}).diceValue);
    EXPECT_FALSE(
        chooseMessageBubble({{"contentType", 8}, {"content", "{\"type\":\"dice\",\"value\":1e300}"}}).diceValue);
}

// The card is read from content or, when that is absent, from text. JSON that is not an object and
// a message with neither key both give an empty map, so callers can look up keys without checking
// first.
TEST(CardContentTest, MapOrEmpty) {
    EXPECT_EQ(parseCardContent({{"content", "{\"name\":\"甲\"}"}}).value("name"), QStringLiteral("甲"));
    EXPECT_EQ(parseCardContent({{"text", "{\"userId\":\"9\"}"}}).value("userId"), QStringLiteral("9"));
    EXPECT_TRUE(parseCardContent({{"content", "[1,2]"}}).isEmpty());
    EXPECT_TRUE(parseCardContent({}).isEmpty());
}

TEST(MediaIndexTest, FirstMatchOrZero) {
    const QVariantList items{QVariantMap{{"messageId", "a"}}, QVariantMap{{"messageId", "b"}},
                             QVariantMap{{"messageId", "b"}}};
    // The id "b" stands at positions 1 and 2, and the first one is returned.
    EXPECT_EQ(mediaIndexOf(items, "b"), 1);
    // Zero is also the answer when nothing matches, so it does not prove a hit. For an empty list
    // it is not even a valid index, and a caller has to check the list before using it.
    EXPECT_EQ(mediaIndexOf(items, "zzz"), 0);
    EXPECT_EQ(mediaIndexOf({}, "a"), 0);
}

}  // namespace
}  // namespace qv
