/*
 * Exercises the rows of a chat page's list as plain maps, and the signals, toasts and selection
 * that gestures on those rows lead to. Most tests open a page on a conversation with a few
 * messages, read a row back by its message id and compare single keys, often over a table of cases
 * whose note is printed on failure. Events fed to the page's controller stand for what the server
 * would tell, such as read points and group roles, and have to arrive before the row is read. The
 * last test leaves the page out and joins controller, list model and row builder by hand, to count
 * the model's signals and the content builds.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "im/content/content_types.h"
#include "im/content/message_text.h"
#include "offline_chat_page_fixture.h"
#include "ui/chat_page/chat_page_rows.h"
#include "ui/kit/app_toast.h"
#include "ui/messages/message_row.h"

namespace qv::test {
namespace {

using ui::AppToast;
using ui::ChatPageState;

// The rows of the chat page's list as its delegates read them, and what the
// page does with a gesture on one.
using MessageRowTest = OfflineChatPageFixture;

// The three results are independent of each other. An empty sender name takes away the sender
// line, yet the badge and the mention mark are still worked out, so the delegate has to look at
// showSenderLine before it draws either.
TEST_F(MessageRowTest, SenderLineMentionMarkAndBadge) {
    struct Case {
        const char* note;
        QVariantMap message;
        bool senderLine;
        // Compared as a string, so an empty text here is met both by a row with an empty badge and
        // by one that has no such key.
        const char* badge;
        bool mentionsMe;
    } cases[] = {
        {"owner", {{"id", "1"}, {"senderName", "甲"}, {"senderRole", 2}}, true, "群主", false},
        {"owner as a real number", {{"id", "1"}, {"senderName", "甲"}, {"senderRole", 2.0}}, true, "群主", false},
        {"admin", {{"id", "1"}, {"senderName", "甲"}, {"senderRole", 1}}, true, "管理员", false},
        {"unknown role", {{"id", "1"}, {"senderName", "甲"}, {"senderRole", 3}}, true, "", false},
        {"mentions me", {{"id", "1"}, {"senderName", "甲"}, {"mentions", QVariantList{"x", "me"}}}, true, "", true},
        {"mentions as text is no list", {{"id", "1"}, {"senderName", "甲"}, {"mentions", "me"}}, true, "", false},
        {"empty name: no line at all",
         {{"id", "1"}, {"senderName", ""}, {"senderRole", 2}, {"mentions", QVariantList{"me"}}},
         false,
         "群主",
         true},
        {"own message", {{"id", "1"}, {"isMe", true}, {"senderName", "我"}}, false, "", false},
    };
    for (const Case& c : cases) {
        // Each case gets the same text, so that only the sender's fields can make the results
        // differ.
        QVariantMap m = c.message;
        m.insert("text", "hello");
        const QVariantMap row = rowOf(m, groupChat());
        EXPECT_EQ(row.value("showSenderLine").toBool(), c.senderLine) << c.note;
        EXPECT_EQ(row.value("roleBadge").toString(), QString::fromUtf8(c.badge)) << c.note;
        EXPECT_EQ(row.value("mentionsMe").toBool(), c.mentionsMe) << c.note;
    }
    // Mentions count only in groups; they tint the bubble amber.
    EXPECT_FALSE(rowOf({{"id", "1"}, {"text", "x"}, {"mentions", QVariantList{"me"}}}, directChat())
                     .value("mentionsMe")
                     .toBool());
    const QVariantMap tinted =
        rowOf({{"id", "1"}, {"text", "x"}, {"senderName", "a"}, {"mentions", QVariantList{"me"}}}, groupChat());
    EXPECT_EQ(tinted.value("bubbleColor"), "#FFF3E0");
    EXPECT_EQ(tinted.value("textColor"), "#4E2700");
    // A plain one names no colour, so that its bubble takes the theme's
    // (dark in the dark theme) instead of a light value.
    const QVariantMap plain = rowOf({{"id", "1"}, {"text", "x"}, {"senderName", "a"}}, groupChat());
    // Read as strings, so a missing colour and an empty one both pass; what must not appear is a
    // fixed value.
    EXPECT_EQ(plain.value("bubbleColor").toString(), QString());
    EXPECT_EQ(plain.value("textColor").toString(), QString());
}

// In a direct chat the mark compares the peer's read point with the message's own sequence: 9
// against a point of 8 is sent, against 9 is read. The pending case sets the read point equal to
// the pending sequence, so a bare comparison would call it read; the pending state has to be
// tested first, and a failure before that. A group ignores the peer's point, even one of 100.
TEST_F(MessageRowTest, DeliveryStateOfOwnMessages) {
    struct Case {
        const char* note;
        QVariantMap message;
        QVariantMap conversation;
        // Sequence up to which the peer has read, inclusive.
        qint64 peerRead;
        const char* kind;
    } cases[] = {
        {"pending is never read",
         {{"id", "1"}, {"isMe", true}, {"seqId", PENDING_SEQ_ID}},
         directChat(),
         PENDING_SEQ_ID,
         "sending"},
        {"failed wins",
         {{"id", "1"}, {"isMe", true}, {"seqId", PENDING_SEQ_ID}, {"sendFailed", true}},
         directChat(),
         0,
         "failed"},
        {"sent, not read", {{"id", "1"}, {"isMe", true}, {"seqId", 9}}, directChat(), 8, "sent"},
        {"read", {{"id", "1"}, {"isMe", true}, {"seqId", 9}}, directChat(), 9, "read"},
        {"group", {{"id", "1"}, {"isMe", true}, {"seqId", 9}}, groupChat(), 100, "groupRead"},
        {"others' messages have no mark", {{"id", "1"}, {"seqId", 9}}, directChat(), 0, ""},
    };
    for (const Case& c : cases) {
        // The read point is sent as an event once the page is open, so the row has to follow a
        // change and not just its first state.
        ChatPageState& page = openPage(c.conversation, {c.message});
        // The peer's read point as the server tells it.
        page.controller()->onEvent({{"type", "read_point_updated"},
                                    {"conversationId", c.conversation.value("id")},
                                    {"userId", "peer"},
                                    {"readSeqId", c.peerRead}});
        EXPECT_EQ(rowOf(page, "1").value("statusKind").toString(), QString::fromUtf8(c.kind)) << c.note;
    }
    // Before any read map arrives the group's message counts as unread.
    ChatPageState& group = openPage(groupChat(), {QVariantMap{{"id", "1"}, {"isMe", true}, {"seqId", 3}}});
    EXPECT_EQ(rowOf(group, "1").value("statusText"), "未读");
    group.controller()->onGroupRead(
        {{"conversationId", "g1"},
         {"readMap", QVariantMap{{"me", 3}, {"a", 3}, {"b", 4}, {"c", 9}, {"d", 3}, {"e", 2}}}});
    // The message has sequence 3. Of the six members me, a, b, c and d have reached it and e
    // stopped at 2; the user's own entry is left out, which gives 4.
    EXPECT_EQ(rowOf(group, "1").value("statusText"), "已读 4 人");
}

// Recalled and system messages are notices: they show a text but can't be ticked, picked or asked
// for a menu. The card in the same list is the counterpart that shows the gestures do work on an
// ordinary row.
TEST_F(MessageRowTest, NoticeRowsTakeNoGestures) {
    // The toast is one instance shared by the whole process, so the flag is set back to false at
    // the end of the test.
    AppToast::instance().setOverlayAvailable(true);
    ChatPageState& page =
        openPage(groupChat(), {QVariantMap{{"id", "r"}, {"isRecalled", true}, {"isSilentRecall", true}, {"isMe", true}},
                               QVariantMap{{"id", "s"}, {"contentType", 6}, {"content", "群公告已更新"}},
                               QVariantMap{{"id", "c"}, {"contentType", 13}, {"content", "{\"name\":\"x\"}"}}});
    // An empty id enters multi-select with nothing picked, which the count of 0 further down
    // relies on.
    page.enterSelectionMode(QString());
    EXPECT_EQ(rowOf(page, "r").value("noticeText"), "已无痕撤回");
    EXPECT_EQ(rowOf(page, "s").value("noticeText"), "群公告已更新");
    EXPECT_FALSE(rowOf(page, "r").value("showCheckbox").toBool());
    EXPECT_TRUE(rowOf(page, "c").value("showCheckbox").toBool());
    // Attached before the first tap, so that the count of 0 also covers the tap on the card during
    // multi-select.
    QSignalSpy cards(&page, &ChatPageState::cardRequested);
    page.rowTapped("r");
    page.rowTapped("s");
    EXPECT_TRUE(page.messageMenuItems("r").isEmpty());
    EXPECT_EQ(page.selectedCount(), 0);
    // In multi-select a tap toggles, also on a card; secondary clicks do nothing.
    page.rowTapped("c");
    EXPECT_EQ(page.selectedIds(), QStringList{"c"});
    EXPECT_TRUE(page.messageMenuItems("c").isEmpty());
    EXPECT_EQ(cards.count(), 0);
    page.exitSelectionMode();
    // The same tap that toggled the card a moment ago now asks for it to be opened: the meaning of
    // a tap depends on the mode alone.
    page.rowTapped("c");
    ASSERT_EQ(cards.count(), 1);
    // The signal carries the content already parsed from its JSON text, then the id of the message
    // it came from.
    EXPECT_EQ(cards.first().at(0).toMap().value("name"), "x");
    EXPECT_EQ(cards.first().at(1), "c");
    EXPECT_FALSE(page.messageMenuItems("c").isEmpty());
    // Nor does multi-select entered from a notice start with it.
    page.enterSelectionMode("s");
    EXPECT_EQ(page.selectedCount(), 0);
    page.exitSelectionMode();
    AppToast::instance().setOverlayAvailable(false);
}

// Both states ask for the row's background. Jumping to sequence 1 highlights the row, and
// multi-select is then entered with that row picked, without anything here ending the highlight.
// Qt reads the eight digits with alpha first, so both colours are translucent.
TEST_F(MessageRowTest, SelectionColourWinsOverTheHighlight) {
    ChatPageState& page = openPage(directChat(), {QVariantMap{{"id", "1"}, {"seqId", 1}, {"text", "x"}}});
    page.controller()->jumpToSeq(1);
    EXPECT_EQ(rowOf(page, "1").value("rowBackground"), "#73FFE082");
    page.enterSelectionMode("1");
    EXPECT_EQ(rowOf(page, "1").value("rowBackground"), "#1F1A6DFF");
}

TEST_F(MessageRowTest, AvatarTapsAndMentions) {
    AppToast::instance().setOverlayAvailable(true);
    ChatPageState& page =
        openPage(groupChat(), {QVariantMap{{"id", "1"}, {"senderId", "u2"}, {"senderName", "  "}, {"text", "a"}},
                               QVariantMap{{"id", "2"}, {"senderId", "me"}, {"isMe", true}, {"text", "b"}},
                               QVariantMap{{"id", "3"}, {"senderName", "nobody"}, {"text", "c"}}});
    QSignalSpy mentions(&page, &ChatPageState::mentionRequested);
    QSignalSpy profiles(&page, &ChatPageState::profileRequested);
    // Holding an avatar asks for a mention, tapping it asks for the profile; the two spies keep
    // them apart.
    page.avatarHeld("1");
    ASSERT_EQ(mentions.count(), 1);
    EXPECT_EQ(mentions.first().at(1), "u2");  // a blank name mentions by id
    // Neither one's own avatar nor a sender without an id can be mentioned, so the count stays at
    // the 1 from the first hold.
    page.avatarHeld("2");
    page.avatarHeld("3");
    EXPECT_EQ(mentions.count(), 1);

    // The user's role in the group, as the member list tells it.
    const auto myRole = [&](int role) {
        // The role isn't part of any message. It has to come in as a member list for this group,
        // and a later list replaces the role from an earlier one.
        page.controller()->onGroupEvent({{"type", "group_members_response"},
                                         {"conversationId", "g1"},
                                         {"data", QVariantList{QVariantMap{{"userId", "me"}, {"role", role}}}}});
    };
    // Add-friend rule 1 (the default): only the owner opens members.
    myRole(1);
    // Clears what an earlier step may have shown, so that the text read below can come only from
    // this tap.
    AppToast::instance().dismiss();
    page.avatarTapped("1");
    EXPECT_EQ(AppToast::instance().message(), "该群不允许添加好友");
    EXPECT_EQ(profiles.count(), 0);
    // As owner the same tap goes through, and the signal names the group next to the member.
    myRole(2);
    page.avatarTapped("1");
    ASSERT_EQ(profiles.count(), 1);
    EXPECT_EQ(profiles.first(), (QVariantList{"u2", "g1"}));
    page.avatarTapped("2");  // one's own profile
    ASSERT_EQ(profiles.count(), 2);
    // One's own profile opens without the group, although the tap was made in one.
    EXPECT_EQ(profiles.at(1), (QVariantList{"me", ""}));
    page.avatarTapped("3");  // no sender id
    EXPECT_EQ(profiles.count(), 2);
    AppToast::instance().dismiss();
    AppToast::instance().setOverlayAvailable(false);

    ChatPageState& direct =
        openPage(directChat(), {QVariantMap{{"id", "1"}, {"senderId", "peer"}, {"senderName", "P"}, {"text", "a"}}});
    QSignalSpy directMentions(&direct, &ChatPageState::mentionRequested);
    QSignalSpy directProfiles(&direct, &ChatPageState::profileRequested);
    // A direct chat has nobody to mention, so holding does nothing there, while a tap opens the
    // peer's profile with an empty group id.
    direct.avatarHeld("1");
    direct.avatarTapped("1");
    EXPECT_EQ(directMentions.count(), 0);
    ASSERT_EQ(directProfiles.count(), 1);
    EXPECT_EQ(directProfiles.first().at(1), "");
    EXPECT_EQ(rowOf(direct, "1").value("avatarUrl"), "https://a/peer.png");
}

TEST_F(MessageRowTest, LinksOpenOnlyForWebAddresses) {
    ChatPageState& page = openPage(directChat());
    QSignalSpy links(&page, &ChatPageState::externalLinkRequested);
    // The return value tells whether the address was accepted. Of the four calls only the https
    // one is, and it alone may raise the signal.
    EXPECT_TRUE(page.openLink("https://example.com"));
    EXPECT_FALSE(page.openLink("javascript:alert(1)"));
    EXPECT_FALSE(page.openLink("file:///etc/passwd"));
    EXPECT_FALSE(page.openLink("smb://host/x"));
    EXPECT_EQ(links.count(), 1);
    // Text is escaped; a link whose address the parser rejects stays text.
    // The markup names each link by its place among the addresses kept
    // beside it, so an address with "&" opens exactly as written.
    list(*page.controller(),
         {QVariantMap{{"id", "1"}, {"text", "a <b> http://x.cn/?q=1&r=2 http://y.cn/\"x file:///etc\nend"}}});
    // Of the three addresses in the text only the first becomes a link, with the number 0 as its
    // target. The one with a quote in it and the file address stay as escaped text, and the line
    // break turns into a br tag.
    EXPECT_EQ(rowOf(page, "1").value("bodyHtml").toString(),
              QStringLiteral("a &lt;b&gt; <a href=\"0\">http://x.cn/?q=1&amp;r=2</a> "
                             "http://y.cn/&quot;x file:///etc<br>end"));
    // The kept address has its plain "&" while the markup above shows it escaped; opening must use
    // this list and not the displayed text.
    EXPECT_EQ(rowOf(page, "1").value("linkUrls").toStringList(), QStringList{"http://x.cn/?q=1&r=2"});
    // Markdown links too.
    list(*page.controller(),
         {QVariantMap{{"id", "2"}, {"contentType", 17}, {"text", "[a](https://a.cn/?x=1&y=2) **b** https://b.cn/"}}});
    const QVariantMap markdown = rowOf(page, "2");
    // The numbers run on through the whole text: the named link is 0 and the bare address after
    // the bold word is 1. Both stand in one paragraph, so the first block holds the second link
    // too.
    EXPECT_EQ(markdown.value("linkUrls").toStringList(), (QStringList{"https://a.cn/?x=1&y=2", "https://b.cn/"}));
    EXPECT_TRUE(
        markdown.value("markdownBlocks").toList().value(0).toMap().value("html").toString().contains("<a href=\"1\">"));
}

// A received text longer than a bubble lays out in a frame is shown cut,
// its end marked, never in the middle of a character; the row keeps the
// whole text (copying reads the message itself). A text at the bound, and
// anything this client can send, shows whole.
TEST_F(MessageRowTest, ATextLongerThanABubbleShowsCutWithItsEndMarked) {
    // The placeholder takes the number of units really shown, which can be one less than the
    // limit.
    const QString note = QStringLiteral("（消息过长，仅显示前 %1 字，复制可得全文）");
    // Exactly as long as the limit, the longest text that is still shown whole.
    const QString atBound(ui::kBubbleTextLimit, u'字');
    // An emoji written with two units across the bound.
    const QString straddling = QString(ui::kBubbleTextLimit - 1, u'a') + QStringLiteral("😀") + QString(50, u'b');
    // Three times the limit in the body alone, so a result that wasn't cut can't pass the size
    // check below.
    const QString longMarkdown = QStringLiteral("# 标题\n\n") + QString(3 * ui::kBubbleTextLimit, u'长');
    ChatPageState& page = openPage(
        directChat(), {QVariantMap{{"id", "1"}, {"text", atBound}}, QVariantMap{{"id", "2"}, {"text", straddling}},
                       QVariantMap{{"id", "3"}, {"contentType", 17}, {"text", longMarkdown}}});

    const QVariantMap whole = rowOf(page, "1");
    EXPECT_EQ(whole.value("bodyHtml").toString(), atBound);

    const QVariantMap cut = rowOf(page, "2");
    EXPECT_EQ(cut.value("messageText").toString(), straddling);
    // The emoji takes the units just before and just after the bound. Keeping the full limit would
    // leave half of it, so the cut moves back by one, and the note names the limit minus 1.
    EXPECT_EQ(cut.value("bodyHtml").toString(),
              QString(ui::kBubbleTextLimit - 1, u'a') + QStringLiteral("…<br>") + note.arg(ui::kBubbleTextLimit - 1));

    const QVariantMap markdown = rowOf(page, "3");
    EXPECT_EQ(markdown.value("messageText").toString(), longMarkdown);
    const QVariantList blocks = markdown.value("markdownBlocks").toList();
    ASSERT_GE(blocks.size(), 2);
    // Here no character straddles the bound, so the note names the full limit. It comes as a block
    // of its own after the cut text.
    EXPECT_EQ(blocks.last().toMap().value("html").toString(), QStringLiteral("…") + note.arg(ui::kBubbleTextLimit));
    qsizetype shown = 0;
    for (const QVariant& block : blocks) shown += block.toMap().value("html").toString().size();
    // The sum counts markup and note as well, so it may exceed the limit somewhat; twice the limit
    // leaves room for them and is still well below the source's three.
    EXPECT_LT(shown, 2 * ui::kBubbleTextLimit);
    // The conversation's one-line preview is bounded as well.
    NoMeetingStates meetings;
    EXPECT_EQ(messagePreviewText(longMarkdown, 0, meetings).size(), 501);
}

// A path on disk may be loaded only while the message is the user's own and either still pending
// or failed. Once it has a real sequence, or if it comes from someone else, the path has to vanish
// from every key a delegate could load from, not just from mediaUrl.
TEST_F(MessageRowTest, PicturesFromAPathLoadOnlyForOwnUnsentMessages) {
    // One address is a bare path and the other a file URL, so both ways to name a local file are
    // covered.
    const QString local = QStringLiteral("{\"url\":\"/home/me/a.png\",\"thumbnailUrl\":\"file:///home/me/t.png\"}");
    const QString web = QStringLiteral("{\"url\":\"https://cdn.x/a.png\"}");
    struct Case {
        const char* note;
        QVariantMap message;
        // The address the row may load, empty where it is withheld. The expected local flag is
        // derived from it: only a path begins with a slash.
        QString mediaUrl;
    } cases[] = {
        {"own, sending",
         {{"id", "1"}, {"isMe", true}, {"contentType", 1}, {"content", local}, {"seqId", double(PENDING_SEQ_ID)}},
         "/home/me/a.png"},
        {"own, failed",
         {{"id", "1"}, {"isMe", true}, {"contentType", 1}, {"content", local}, {"sendFailed", true}},
         "/home/me/a.png"},
        {"own, confirmed", {{"id", "1"}, {"isMe", true}, {"contentType", 1}, {"content", local}, {"seqId", 5}}, ""},
        {"a peer's", {{"id", "1"}, {"contentType", 1}, {"content", local}, {"seqId", 5}}, ""},
        {"a peer's video", {{"id", "1"}, {"contentType", 3}, {"content", local}, {"seqId", 5}}, ""},
        {"a web picture", {{"id", "1"}, {"contentType", 1}, {"content", web}, {"seqId", 5}}, "https://cdn.x/a.png"},
    };
    for (const Case& c : cases) {
        const QVariantMap row = rowOf(c.message, directChat());
        EXPECT_EQ(row.value("mediaUrl").toString(), c.mediaUrl) << c.note;
        EXPECT_EQ(row.value("mediaIsLocal").toBool(), c.mediaUrl.startsWith(u'/')) << c.note;
        // Nor does the network picture's source name the file.
        const QVariantMap media = row.value("media").toMap();
        EXPECT_EQ(media.value("url").toString(), c.mediaUrl) << c.note;
        if (c.mediaUrl.isEmpty()) {
            // The key itself has to be gone, since an item that finds a thumbnail would try to
            // load it.
            EXPECT_FALSE(media.contains("thumbnailUrl")) << c.note;
            EXPECT_EQ(row.value("posterUrl").toString(), QString()) << c.note;
        }
    }
}

// The same rule for stickers, with one more form: an address that starts with two slashes has a
// host but no scheme and is completed with https.
TEST_F(MessageRowTest, StickersLoadOverTheWebOrFromTheSendersOwnPath) {
    // Puts the address into the JSON as it is, so it must be ASCII and free of quotes and
    // backslashes.
    const auto sticker = [](const char* url) { return QStringLiteral("{\"url\":\"%1\"}").arg(QLatin1String(url)); };
    const struct {
        const char* note;
        QVariantMap message;
        QString mediaUrl;
    } cases[] = {
        {"web",
         {{"id", "1"}, {"contentType", 8}, {"content", sticker("https://cdn.x/s.gif")}, {"seqId", 5}},
         "https://cdn.x/s.gif"},
        {"no scheme",
         {{"id", "1"}, {"contentType", 8}, {"content", sticker("//cdn.x/s.gif")}, {"seqId", 5}},
         "https://cdn.x/s.gif"},
        {"a peer's path", {{"id", "1"}, {"contentType", 8}, {"content", sticker("/home/me/s.png")}, {"seqId", 5}}, ""},
        {"own, sending",
         {{"id", "1"},
          {"isMe", true},
          {"contentType", 8},
          {"content", sticker("/home/me/s.png")},
          {"seqId", double(PENDING_SEQ_ID)}},
         "/home/me/s.png"},
    };
    for (const auto& c : cases) {
        const QVariantMap row = rowOf(c.message, directChat());
        EXPECT_EQ(row.value("mediaUrl").toString(), c.mediaUrl) << c.note;
        // The completed address no longer begins with a slash, so it isn't taken for a path on
        // disk, as its original "//cdn.x/s.gif" would be by this test.
        EXPECT_EQ(row.value("mediaIsLocal").toBool(), c.mediaUrl.startsWith(u'/')) << c.note;
    }
}

TEST_F(MessageRowTest, AvatarInitialsFollowTheListsNames) {
    // Carries no sender name, so a name on the avatar has to come from the conversation.
    const QVariantMap peerMessage{{"id", "1"}, {"senderId", "p"}, {"text", "hi"}};
    ChatPageState& direct =
        openPage({{"type", 0}, {"id", "d1"}, {"name", "小王"}, {"peer_remark", "王总"}}, {peerMessage});
    // The remark the user gave the peer goes before the peer's own name.
    EXPECT_EQ(rowOf(direct, "1").value("avatarName").toString(), QStringLiteral("王总"));
    ChatPageState& group = openPage(groupChat(), {peerMessage});
    EXPECT_EQ(rowOf(group, "1").value("avatarName").toString(), QString());  // the group's sender is unnamed here
}

// The page's composition of its list: the list model over the controller,
// each row's view made by the page's row builder.
TEST_F(MessageRowTest, IdKeyedDiffWithoutResetAndCachedContent) {
    // The model is declared after everything its decorator captures by reference, so it is
    // destroyed first and never calls into a dead object.
    ChatMessageController& controller = controllerOn(directChat());
    ui::ChatPageRows rows;
    ui::ChatPageRows::Selection selection;
    NoMeetingStates meetings;
    ChatMessageListModel model;
    model.setRowDecorator([&](const ChatMessage& message, const ChatMessageListModel::Derived& derived) {
        return rows.rowFor(controller, selection, message, derived, meetings);
    });
    // The spies are attached only after this, so a reset caused by setting the controller isn't
    // counted.
    model.setController(&controller);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const QVariantMap a{{"id", "a"}, {"seqId", 1}, {"contentType", 17}, {"text", "| x | y |\n|---|---|\n| 1 | 2 |"}};
    const QVariantMap b{{"id", "b"}, {"clientMessageId", "b"}, {"seqId", 2}, {"text", "b"}};
    const QVariantMap c{{"id", "c"}, {"seqId", 3}, {"text", "c"}};
    list(controller, {c, b, a});
    // One build for each message: this is the count that the later steps must not raise without
    // need.
    EXPECT_EQ(rows.contentBuilds(), 3);
    EXPECT_EQ(inserts.count(), 3);

    // A context change rebuilds rows, never the decoded content.
    selection = {true, {"b"}};
    // The decorator reads the selection by reference, but the model can't notice the assignment;
    // without this call the rows would keep their old view.
    model.redecorate();
    EXPECT_EQ(rows.contentBuilds(), 3);
    EXPECT_TRUE(rowOf(model, "b").value("isSelected").toBool());

    // One gone, one changed and moved below another, a new message at the
    // newest end.
    changes.clear();
    controller.removeLocalMessage("c");
    ChatSendContext& chat = controller;
    chat.updateOutgoingEntry(
        "b",
        [](ChatMessage& m) {
            m.text = QStringLiteral("b edited");
            // Puts b below a, whose sequence is 1, so the edit forces a move as well as a change.
            m.seqId = 0;
        },
        true);
    list(controller, {QVariantMap{{"id", "d"}, {"seqId", 4}, {"text", "d"}}});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removes.count(), 1);
    EXPECT_GE(moves.count(), 1);
    // The three from the start plus d. If b had been taken out and put in again for its move, this
    // would be 5 and the removals 2.
    EXPECT_EQ(inserts.count(), 4);
    EXPECT_GE(changes.count(), 1);
    // The 3 from the start plus 2. The row a is decorated again at need but its table isn't parsed
    // a second time.
    EXPECT_EQ(rows.contentBuilds(), 5);  // d and b edited only
    QStringList order;
    for (int i = 0; i < model.rowCount(); ++i) {
        order << model.data(model.index(i), ChatMessageListModel::MessageIdRole).toString();
    }
    // Newest first, by sequence: 4, 1, 0.
    EXPECT_EQ(order, (QStringList{"d", "a", "b"}));
    EXPECT_EQ(rowOf(model, "b").value("messageText"), "b edited");
    EXPECT_EQ(rowOf(model, "a").value("markdownBlocks").toList().first().toMap().value("kind"), "table");
}

}  // namespace
}  // namespace qv::test
